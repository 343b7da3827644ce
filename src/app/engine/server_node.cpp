#include "engine/server_node.h"

#include "engine/link_text.h"

#include <cstring>
#include <string_view>

ServerNode::ServerNode(Fields fields)
    : f_(std::move(fields))
{
    if (!f_.extra.is_object())
        f_.extra = Json::object();
}

QString ServerNode::toString() const
{
    return f_.name + QStringLiteral(" (") + f_.server + u':' + QString::number(f_.port) + u')';
}

QString ServerNode::decodeNodeName(QStringView raw, const QString& fallback)
{
    if (raw.isEmpty())
        return fallback;
    if (auto decoded = linktext::percentDecodeStrict(raw))
        return *decoded;
    return raw.toString();
}

namespace {
enum class Scheme { none, hysteria2, vless, vmess, shadowsocks, trojan, tuic, wireguard };

bool hasPrefix(QStringView text, std::u16string_view prefix)
{
    if (std::size_t(text.size()) < prefix.size())
        return false;
    const char16_t* data = text.utf16();
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (data[i] != prefix[i])
            return false;
    return true;
}

// The link's scheme by its prefix (exact case), looked up by the first letter: this runs for every
// line of a subscription.
Scheme schemeOf(QStringView text)
{
    if (text.isEmpty())
        return Scheme::none;
    switch (text.front().unicode()) {
    case u'h':
        return hasPrefix(text, u"hysteria2://") || hasPrefix(text, u"hy2://") ? Scheme::hysteria2 : Scheme::none;
    case u'v':
        return hasPrefix(text, u"vless://") ? Scheme::vless
            : hasPrefix(text, u"vmess://")  ? Scheme::vmess
                                            : Scheme::none;
    case u's':
        return hasPrefix(text, u"ss://") ? Scheme::shadowsocks : Scheme::none;
    case u't':
        return hasPrefix(text, u"trojan://") ? Scheme::trojan
            : hasPrefix(text, u"tuic://")    ? Scheme::tuic
                                             : Scheme::none;
    case u'w':
        return hasPrefix(text, u"wg://") || hasPrefix(text, u"wireguard://") ? Scheme::wireguard : Scheme::none;
    default:
        return Scheme::none;
    }
}

// The decoded text of a base64 bundle, when the text is one.
std::optional<QString> unfoldBundle(QStringView text)
{
    const auto bytes
        = text.size() % 4 == 0 ? linktext::decodeBase64(text) : linktext::decodeBase64(linktext::pad(text));
    if (!bytes)
        return std::nullopt;
    auto decoded = linktext::decodeUtf8(*bytes);
    if (!decoded || !linktext::isPrintable(*decoded))
        return std::nullopt;
    return decoded;
}

// The end of the line that starts at `begin`: its first CR or LF, or the end of the text. Four
// characters at a time: a group without a character below 14 holds neither.
qsizetype lineEnd(const char16_t* data, qsizetype begin, qsizetype size)
{
    constexpr quint64 ones = 0x0001000100010001ull;
    qsizetype i = begin;
    for (; i + 4 <= size; i += 4) {
        quint64 group;
        std::memcpy(&group, data + i, sizeof group);
        if (((group - ones * 14) & ~group & ones * 0x8000) != 0)
            break;
    }
    while (i < size && data[i] != u'\n' && data[i] != u'\r')
        ++i;
    return i;
}

ServerNodePtr parseLine(QStringView line, Scheme scheme)
{
    switch (scheme) {
    case Scheme::hysteria2:
        return ServerNode::fromHysteria2(line);
    case Scheme::vless:
        return ServerNode::fromVless(line);
    case Scheme::vmess:
        try {
            return ServerNode::fromVmess(line);
        } catch (...) {
            return nullptr;
        }
    case Scheme::shadowsocks:
        return ServerNode::fromShadowsocks(line);
    case Scheme::trojan:
        return ServerNode::fromTrojan(line);
    case Scheme::tuic:
        return ServerNode::fromTuic(line);
    case Scheme::wireguard:
        return ServerNode::fromWireGuard(line);
    case Scheme::none:
        break;
    }
    return nullptr;
}

// Every decoding makes the text shorter, so the recursion ends on its own.
void parseInto(QStringView text, ServerNodeList& out)
{
    const QStringView trimmed = linktext::trimmedView(text);
    if (trimmed.isEmpty())
        return;
    if (!ServerNode::isUrl(trimmed)) {
        if (auto decoded = unfoldBundle(trimmed)) {
            ServerNodeList inner;
            parseInto(*decoded, inner);
            if (!inner.isEmpty()) {
                out.append(std::move(inner));
                return;
            }
        }
    }
    // Lines end at CR LF, CR or LF; an empty piece between CR and LF is skipped below.
    const char16_t* data = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype begin = 0; begin < size;) {
        const qsizetype end = lineEnd(data, begin, size);
        const QStringView line = linktext::trimmedView(text.mid(begin, end - begin));
        begin = end + 1;
        if (line.isEmpty())
            continue;
        const Scheme scheme = schemeOf(line);
        if (scheme == Scheme::none && line.size() > 20) {
            if (auto decoded = unfoldBundle(line)) {
                parseInto(*decoded, out);
                continue;
            }
        }
        if (ServerNodePtr node = parseLine(line, scheme))
            out.append(std::move(node));
    }
}
} // namespace

bool ServerNode::isUrl(QStringView text)
{
    return schemeOf(text) != Scheme::none;
}

bool ServerNode::isPrintable(QStringView text)
{
    return linktext::isPrintable(text);
}

ServerNodeList ServerNode::parseFromContent(QStringView text)
{
    ServerNodeList nodes;
    parseInto(text, nodes);
    return nodes;
}
