#include "engine/server_node.h"

#include "engine/link_text.h"

#include <QtConcurrent>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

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

bool ServerNode::acceptable(const Fields& fields)
{
    const auto quoted = [](QStringView text) { return text.contains(u'"') || text.contains(u'\''); };
    if (quoted(fields.server))
        return false;
    // For these the id is a user id; for the others it is a password, which may hold anything.
    const bool userId = fields.type == u"vmess" || fields.type == u"vless" || fields.type == u"tuic";
    return !(userId && fields.uuid && quoted(*fields.uuid));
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

// The link's scheme by its prefix (exact case), in the order the parsers are tried.
Scheme schemeOf(QStringView text)
{
    static constexpr std::pair<QStringView, Scheme> prefixes[]
        = {{u"hysteria2://", Scheme::hysteria2}, {u"hy2://", Scheme::hysteria2}, {u"vless://", Scheme::vless},
            {u"vmess://", Scheme::vmess}, {u"ss://", Scheme::shadowsocks}, {u"trojan://", Scheme::trojan},
            {u"tuic://", Scheme::tuic}, {u"wg://", Scheme::wireguard}, {u"wireguard://", Scheme::wireguard}};
    for (const auto& [prefix, scheme] : prefixes)
        if (text.startsWith(prefix))
            return scheme;
    return Scheme::none;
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

// Servers wrap a base64 body at 76 characters (RFC 2045); the breaks and blanks are no part of it.
// A blank is no base64 character, so a wrapped body fails the first decode at its first break;
// only then is the text searched for blanks and joined.
std::optional<QString> unfoldWhole(QStringView text)
{
    if (auto decoded = unfoldBundle(text))
        return decoded;
    const auto blank = [](QChar c) { return c.isSpace(); };
    if (std::none_of(text.begin(), text.end(), blank))
        return std::nullopt;
    QString joined = text.toString();
    joined.removeIf(blank);
    return unfoldBundle(joined);
}

// Servers send one level of base64 around a list; a few more are unfolded, deeper ones are not.
constexpr int maxBundleDepth = 4;

// The end of the line that starts at `begin`: its first CR or LF, or the end of the text.
qsizetype lineEnd(QStringView text, qsizetype begin)
{
    qsizetype end = text.indexOf(u'\n', begin);
    if (end < 0)
        end = text.size();
    const qsizetype cr = text.left(end).indexOf(u'\r', begin);
    return cr >= 0 ? cr : end;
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

// One line of a text: a link to read, or the nodes of a bundle the line held.
struct Piece {
    QStringView line;
    Scheme scheme = Scheme::none;
    ServerNodePtr node;
    ServerNodeList unfolded;
    std::exception_ptr failure;
};

// Each text is decoded once: a line that is the whole text is not decoded again after the whole
// text gave no node.
void parseInto(QStringView text, ServerNodeList& out, int depth)
{
    const QStringView trimmed = linktext::trimmedView(text);
    if (trimmed.isEmpty())
        return;
    const bool unfold = depth < maxBundleDepth;
    bool wholeTried = false;
    if (unfold && !ServerNode::isUrl(trimmed)) {
        wholeTried = true;
        if (auto decoded = unfoldWhole(trimmed)) {
            ServerNodeList inner;
            parseInto(*decoded, inner, depth + 1);
            if (!inner.isEmpty()) {
                out.append(std::move(inner));
                return;
            }
        }
    }
    // Lines end at CR LF, CR or LF; an empty piece between CR and LF is skipped below.
    std::vector<Piece> pieces;
    for (qsizetype begin = 0; begin < text.size();) {
        const qsizetype end = lineEnd(text, begin);
        const QStringView line = linktext::trimmedView(text.mid(begin, end - begin));
        begin = end + 1;
        if (line.isEmpty())
            continue;
        Piece& piece = pieces.emplace_back();
        piece.line = line;
        piece.scheme = schemeOf(line);
        if (unfold && piece.scheme == Scheme::none && line.size() > 20
            && !(wholeTried && line.size() == trimmed.size())) {
            if (auto decoded = unfoldBundle(line)) {
                piece.line = {};
                try {
                    parseInto(*decoded, piece.unfolded, depth + 1);
                } catch (...) {
                    piece.failure = std::current_exception();
                }
            }
        }
    }
    // The links are read side by side: a list holds thousands, each read on its own. A failure
    // is given as it would be had the links been read one after the other.
    QtConcurrent::blockingMap(pieces, [](Piece& piece) {
        if (piece.line.isEmpty())
            return;
        try {
            piece.node = parseLine(piece.line, piece.scheme);
        } catch (...) {
            piece.failure = std::current_exception();
        }
    });
    for (Piece& piece : pieces) {
        if (piece.failure)
            std::rethrow_exception(piece.failure);
        if (piece.node)
            out.append(std::move(piece.node));
        else
            out.append(std::move(piece.unfolded));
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
    parseInto(text, nodes, 0);
    return nodes;
}
