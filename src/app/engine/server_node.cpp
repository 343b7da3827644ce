#include "engine/server_node.h"

#include "engine/link_text.h"

#include <array>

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
constexpr std::array<QStringView, 9> linkPrefixes = {
    u"hysteria2://",
    u"hy2://",
    u"vless://",
    u"vmess://",
    u"ss://",
    u"trojan://",
    u"tuic://",
    u"wg://",
    u"wireguard://",
};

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

ServerNodePtr parseLine(QStringView line)
{
    if (line.startsWith(u"hysteria2://") || line.startsWith(u"hy2://"))
        return ServerNode::fromHysteria2(line);
    if (line.startsWith(u"vless://"))
        return ServerNode::fromVless(line);
    if (line.startsWith(u"vmess://")) {
        try {
            return ServerNode::fromVmess(line);
        } catch (...) {
            return nullptr;
        }
    }
    if (line.startsWith(u"ss://"))
        return ServerNode::fromShadowsocks(line);
    if (line.startsWith(u"trojan://"))
        return ServerNode::fromTrojan(line);
    if (line.startsWith(u"tuic://"))
        return ServerNode::fromTuic(line);
    if (line.startsWith(u"wg://") || line.startsWith(u"wireguard://"))
        return ServerNode::fromWireGuard(line);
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
                out += inner;
                return;
            }
        }
    }
    // Lines end at CR LF, CR or LF; an empty piece between CR and LF is skipped below.
    const QChar* data = text.data();
    const qsizetype size = text.size();
    for (qsizetype begin = 0; begin < size;) {
        qsizetype end = begin;
        while (end < size && data[end] != u'\n' && data[end] != u'\r')
            ++end;
        const QStringView line = linktext::trimmedView(text.mid(begin, end - begin));
        begin = end + 1;
        if (line.isEmpty())
            continue;
        if (!ServerNode::isUrl(line) && line.size() > 20) {
            if (auto decoded = unfoldBundle(line)) {
                parseInto(*decoded, out);
                continue;
            }
        }
        if (ServerNodePtr node = parseLine(line))
            out.append(std::move(node));
    }
}
} // namespace

bool ServerNode::isUrl(QStringView text)
{
    for (QStringView prefix : linkPrefixes)
        if (text.startsWith(prefix))
            return true;
    return false;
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
