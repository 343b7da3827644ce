#include "engine/share_uri.h"

#include "engine/link_text.h"

namespace {
bool isSchemeChar(QChar c, bool first)
{
    const char16_t u = c.unicode();
    const bool alpha = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    if (first)
        return alpha;
    return alpha || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
}

// Characters that a host name may not hold (a reg-name is unreserved, escapes and sub-delims).
bool isBadHostChar(QChar c)
{
    const char16_t u = c.unicode();
    if (u <= 32 || u == 127)
        return true;
    switch (u) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
    case '[':
    case ']':
    case '@':
    case '/':
    case '?':
    case '#':
        return true;
    default:
        return false;
    }
}

// pchar, "/" and "?" may stand in a fragment as they are; everything else is percent-encoded.
bool fragmentKeeps(char16_t u)
{
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9'))
        return true;
    switch (u) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
    case '%':
        return true;
    default:
        return false;
    }
}

QString normaliseFragment(QStringView raw)
{
    bool clean = true;
    for (QChar c : raw)
        clean = clean && c.unicode() < 128 && fragmentKeeps(c.unicode());
    if (clean)
        return raw.toString();
    QString out;
    out.reserve(raw.size());
    static const char hex[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const char16_t u = raw[i].unicode();
        if (u < 128 && fragmentKeeps(u)) {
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
        const QStringView query = rest.mid(question + 1);
        qsizetype begin = 0;
        while (begin <= query.size()) {
            qsizetype end = query.indexOf(QChar(u'&'), begin);
            if (end < 0)
                end = query.size();
            const QStringView pair = query.mid(begin, end - begin);
            if (!pair.isEmpty()) {
                const qsizetype eq = pair.indexOf(QChar(u'='));
                const QStringView name = eq >= 0 ? pair.left(eq) : pair;
                bool encoded = false;
                for (QChar c : name)
                    encoded = encoded || c == u'%' || c == u'+';
                uri.query_.append({name, eq >= 0 ? pair.mid(eq + 1) : QStringView(), encoded});
            }
            begin = end + 1;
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
        uri.hasUserInfo_ = true;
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
            if (isBadHostChar(c) || c == u':')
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

QString ShareUri::fragment() const
{
    return normaliseFragment(fragment_);
}

std::optional<QString> ShareUri::query(QStringView name) const
{
    for (const Parameter& p : query_) {
        if (p.nameEncoded ? linktext::percentDecode(p.name, true) != name : p.name != name)
            continue;
        return linktext::percentDecode(p.value, true);
    }
    return std::nullopt;
}

std::optional<QString> ShareUri::query(std::initializer_list<QStringView> names) const
{
    for (QStringView name : names)
        if (auto value = query(name))
            return value;
    return std::nullopt;
}
