#include "engine/share_uri.h"

#include "engine/link_text.h"

#include <QList>

#include <array>
#include <string_view>

namespace {
bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first)
        return alpha;
    return alpha || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// Characters that a host name may not hold (a reg-name is unreserved, escapes and sub-delims), and
// the port's ":".
bool isBadHostChar(char16_t u)
{
    static const auto bad = [] {
        std::array<bool, 128> b {};
        for (char16_t c = 0; c <= 32; ++c)
            b[c] = true;
        b[127] = true;
        for (char c : std::string_view("\"<>\\^`{|}[]@/?#:"))
            b[std::size_t(c)] = true;
        return b;
    }();
    return u < 128 && bad[u];
}

// pchar, "/" and "?" may stand in a fragment as they are; everything else is percent-encoded.
bool fragmentKeeps(char16_t u)
{
    static const auto keeps = [] {
        std::array<bool, 128> k {};
        for (char16_t c = 0; c < 128; ++c)
            k[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        for (char c : std::string_view("-._~!$&'()*+,;=:@/?%"))
            k[std::size_t(c)] = true;
        return k;
    }();
    return u < 128 && keeps[u];
}

bool isPlainFragment(QStringView raw)
{
    for (QChar c : raw)
        if (!fragmentKeeps(c.unicode()))
            return false;
    return true;
}

QString normaliseFragment(QStringView raw)
{
    if (isPlainFragment(raw))
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t u = raw[i].unicode();
        if (fragmentKeeps(u)) {
            out += QChar(u);
            continue;
        }
        // Encode the whole code point (a surrogate pair as one).
        qsizetype len = 1;
        if (QChar::isHighSurrogate(u) && i + 1 < raw.size() && QChar::isLowSurrogate(raw[i + 1].unicode()))
            len = 2;
        const QByteArray utf8 = raw.mid(i, len).toUtf8();
        for (char b : utf8) {
            out += u'%';
            out += QChar(hex[(uchar(b) >> 4) & 0xF]);
            out += QChar(hex[uchar(b) & 0xF]);
        }
        i += len - 1;
    }
    return out;
}
} // namespace

std::optional<ShareUri> ShareUri::parse(QStringView text)
{
    const qsizetype colon = text.indexOf(u':');
    if (colon <= 0)
        return std::nullopt;
    for (qsizetype i = 0; i < colon; ++i)
        if (!isSchemeChar(text[i], i == 0))
            return std::nullopt;
    if (!text.mid(colon + 1).startsWith(u"//"))
        return std::nullopt;

    ShareUri uri;
    uri.scheme_ = text.left(colon);
    QStringView rest = text.mid(colon + 3);

    const qsizetype hash = rest.indexOf(u'#');
    if (hash >= 0) {
        uri.fragment_ = rest.mid(hash + 1);
        rest = rest.left(hash);
    }
    const qsizetype question = rest.indexOf(u'?');
    if (question >= 0) {
        // Pairs end at "&" (empty ones are skipped); a name ends at the pair's first "=".
        for (QStringView pair : rest.mid(question + 1).split(u'&', Qt::SkipEmptyParts)) {
            const qsizetype eq = pair.indexOf(u'=');
            const QStringView name = eq >= 0 ? pair.left(eq) : pair;
            const bool encoded = name.contains(u'%');
            uri.query_.append({name, eq >= 0 ? pair.mid(eq + 1) : QStringView(), encoded});
        }
        rest = rest.left(question);
    }
    const qsizetype slash = rest.indexOf(u'/');
    QStringView authority = rest;
    if (slash >= 0) {
        uri.path_ = rest.mid(slash);
        authority = rest.left(slash);
    }

    const qsizetype at = authority.lastIndexOf(u'@');
    if (at >= 0) {
        uri.userInfo_ = authority.left(at);
        authority = authority.mid(at + 1);
    }

    QStringView portText;
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        uri.host_ = authority.mid(1, close - 1);
        for (QChar c : uri.host_)
            if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u':' && c != u'.' && c != u'%')
                return std::nullopt;
        QStringView after = authority.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(u':'))
                return std::nullopt;
            portText = after.mid(1);
        }
    } else {
        const qsizetype portColon = authority.lastIndexOf(u':');
        if (portColon >= 0) {
            uri.host_ = authority.left(portColon);
            portText = authority.mid(portColon + 1);
        } else {
            uri.host_ = authority;
        }
        for (QChar c : uri.host_)
            if (isBadHostChar(c.unicode()))
                return std::nullopt;
    }

    if (!portText.isEmpty()) {
        int port = 0;
        for (QChar c : portText) {
            if (c < u'0' || c > u'9')
                return std::nullopt;
            port = port * 10 + (c.unicode() - '0');
            if (port > 65535)
                return std::nullopt;
        }
        uri.port_ = port;
    }
    return uri;
}

QString ShareUri::host() const
{
    return host_.toString().toLower();
}

QString ShareUri::fragment() const
{
    return normaliseFragment(fragment_);
}

std::optional<QStringView> ShareUri::plainFragment() const
{
    if (isPlainFragment(fragment_))
        return fragment_;
    return std::nullopt;
}

const ShareUri::Parameter* ShareUri::find(QStringView name) const
{
    for (const Parameter& p : query_) {
        if (p.nameEncoded) {
            if (linktext::percentDecode(p.name) == name)
                return &p;
        } else if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

const ShareUri::Parameter* ShareUri::find(std::initializer_list<QStringView> names) const
{
    for (QStringView name : names)
        if (const Parameter* p = find(name))
            return p;
    return nullptr;
}

std::optional<QString> ShareUri::query(QStringView name) const
{
    if (const Parameter* p = find(name))
        return linktext::percentDecode(p->value);
    return std::nullopt;
}

std::optional<QString> ShareUri::query(std::initializer_list<QStringView> names) const
{
    if (const Parameter* p = find(names))
        return linktext::percentDecode(p->value);
    return std::nullopt;
}

std::optional<std::string> ShareUri::queryUtf8(std::initializer_list<QStringView> names) const
{
    if (const Parameter* p = find(names))
        return linktext::percentDecodeUtf8(p->value);
    return std::nullopt;
}
