#include "panel/tv_login_code.h"

#include "l10n/tr.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
constexpr QStringView linkSchemes[] = {u"vevazev://", u"velortv://"};
constexpr QStringView linkHost = u"tv-login";

bool isPairingLink(const QString& text)
{
    for (QStringView scheme : linkSchemes)
        if (text.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    return false;
}

// The "code" parameter of a pairing link; none when the link does not parse or names another host.
std::optional<QString> codeOfLink(const QString& text)
{
    const QUrl url(text);
    if (!url.isValid() || url.host().toLower() != linkHost)
        return std::nullopt;
    return QUrlQuery(url).queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
}

bool isEightDigits(const QString& text)
{
    if (text.size() != 8)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}
} // namespace

std::optional<QString> parseTvLoginCode(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    QString candidate = trimmed;
    if (isPairingLink(trimmed)) {
        auto code = codeOfLink(trimmed);
        if (!code)
            return std::nullopt;
        candidate = *code;
    }

    QString digits;
    digits.reserve(candidate.size());
    for (QChar c : candidate)
        if (!c.isSpace() && c != u'-')
            digits += c;
    if (!isEightDigits(digits))
        return std::nullopt;
    return digits;
}

QString formatTvLoginCode(const QString& code)
{
    if (code.size() != 8)
        return code;
    return code.left(4) + u' ' + code.right(4);
}

QString tvLoginConfirmTitle(const QString& deviceName)
{
    const QString name = deviceName.trimmed();
    if (name.isEmpty() || name == u"电视" || name == u"TV")
        return l10n::tr(u"确认在电视上登录当前账号？");
    return l10n::trf(u"确认在电视（{d}）上登录当前账号？", {{QStringLiteral("d"), name}});
}
