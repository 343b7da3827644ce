#include "panel/tg_login_session.h"

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/json_readers.h"
#include "core/service_endpoints.h"

#include <QUrlQuery>

namespace {
constexpr qint64 defaultLifetime = 300;

const Json& source(const Json& answer)
{
    const Json* data = json::member(answer, "data");
    return data && data->is_object() ? *data : answer;
}

qint64 lifetimeOf(const Json* value)
{
    std::optional<qint64> seconds;
    if (value && value->is_number())
        seconds = json::asIntOrNull(value);
    else if (const auto text = json::asStringOrNull(value))
        seconds = json::parseIntLiteral(QStringView(*text).trimmed());
    return seconds && *seconds > 0 ? *seconds : defaultLifetime;
}
} // namespace

TgLoginSession::TgLoginSession(QString token, QString botUsername, QString botUrl, qint64 expiresIn)
    : token_(std::move(token))
    , botUsername_(std::move(botUsername))
    , botUrl_(std::move(botUrl))
    , expiresIn_(expiresIn > 0 ? expiresIn : defaultLifetime)
{
}

const QRegularExpression& TgLoginSession::tokenRe()
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]{16,48}$"));
    return re;
}

TgLoginSession TgLoginSession::parse(const Json& answer)
{
    const Json& m = source(answer);
    const QString token = json::asString(json::member(m, "token")).trimmed();
    QString bot = json::asString(json::member(m, "bot_username")).trimmed();
    if (const qsizetype at = bot.indexOf(u'@'); at >= 0)
        bot.remove(at, 1);
    QString link = json::asString(json::member(m, "bot_url")).trimmed();
    const qint64 lifetime = lifetimeOf(json::member(m, "expires_in"));

    if (!tokenRe().match(token).hasMatch())
        throw FormatError(QStringLiteral("bad token"));
    if (link.isEmpty() && !bot.isEmpty())
        link = QStringLiteral("https://") + buildsettings::telegramShortLinkHost + u'/' + bot
            + QStringLiteral("?start=login_") + token;

    const QUrl url(link);
    // Plain http only on the local stand-in of the service, whose pages are all on loopback.
    const std::optional<QString> local = ServiceEndpoints::localOrigin();
    const bool onLocalOrigin = local && url.scheme() == u"http"
        && url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString() == *local;
    if (!url.isValid() || (url.scheme() != u"https" && !onLocalOrigin) || url.host().isEmpty())
        throw FormatError(QStringLiteral("bad bot_url"));

    if (bot.isEmpty()) {
        const QString path = url.path(QUrl::FullyDecoded);
        const QStringList segments = (path.startsWith(u'/') ? path.mid(1) : path).split(u'/');
        bot = path.isEmpty() ? QString() : segments.first();
    }
    return TgLoginSession(token, bot, link, lifetime);
}

std::optional<QUrl> TgLoginSession::appUri() const
{
    const QString start = QUrlQuery(QUrl(botUrl_)).queryItemValue(QStringLiteral("start"), QUrl::FullyDecoded);
    if (botUsername_.isEmpty() || start.isEmpty())
        return std::nullopt;
    const QByteArray encoded
        = "tg://resolve?domain=" + QUrl::toPercentEncoding(botUsername_) + "&start=" + QUrl::toPercentEncoding(start);
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}
