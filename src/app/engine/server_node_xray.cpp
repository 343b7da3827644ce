// The Xray outbound of a node.
#include "engine/server_node.h"

#include "engine/json_build.h"
#include "engine/link_text.h"
#include "engine/unusable_node_error.h"
#include "l10n/tr.h"

namespace {
using jsonbuild::list;
using jsonbuild::obj;
using jsonbuild::set;
using jsonbuild::text;

const Json* present(const Json& extra, const char* key)
{
    const Json* value = json::member(extra, key);
    return value && !value->is_null() ? value : nullptr;
}

// A text as it was written when it passed through a QString: ASCII stays as it is, anything else
// is read as UTF-8 and written again (an ill-formed sequence becomes U+FFFD).
std::string throughQt(const std::string& utf8)
{
    for (const char c : utf8)
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromStdString(utf8).toStdString();
    return utf8;
}

// A value the builder reads as text: none when absent or null, a TypeError for another kind.
std::optional<std::string> textOf(const Json& extra, const char* key)
{
    const Json* value = present(extra, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(QStringLiteral("\"%1\" is a %2, not a text")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(value->type_name())));
    return throughQt(value->get_ref<const std::string&>());
}

bool isTrue(const Json& extra, const char* key)
{
    const Json* value = json::member(extra, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool isText(const Json& extra, const char* key, const char* text)
{
    const Json* value = json::member(extra, key);
    return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

bool equals(const std::optional<std::string>& value, const char* text)
{
    return value && *value == text;
}

// The first of the keys that is present (not null), else null.
Json firstOf(const Json& extra, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        if (const Json* value = present(extra, key))
            return *value;
    return nullptr;
}

Json valueOr(const Json& extra, const char* key, const char* fallback)
{
    const Json* value = present(extra, key);
    return value ? *value : Json(fallback);
}

Json splitList(const std::string& utf8)
{
    Json list = Json::array();
    for (const QString& piece : QString::fromStdString(utf8).split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            list.push_back(text(trimmed));
    }
    return list;
}

QStringView networkOf(const ServerNode& node)
{
    return node.network() ? QStringView(*node.network()) : QStringView(u"tcp");
}

std::string credentialOf(const ServerNode& node)
{
    return node.uuid() ? text(*node.uuid()) : std::string();
}

struct Reader {
    const ServerNode& node;
    const Json& extra;

    std::string trimmedServer() const { return text(QStringView(node.server()).trimmed()); }

    // sni when non-empty, else host when present (also empty), else the trimmed server.
    std::string tlsServerName() const
    {
        if (auto sni = textOf(extra, "sni"); sni && !sni->empty())
            return std::move(*sni);
        if (auto host = textOf(extra, "host"))
            return std::move(*host);
        return trimmedServer();
    }

    bool insecure() const { return isTrue(extra, "allowInsecure") || isTrue(extra, "insecure"); }

    void putAlpn(Json& tls) const
    {
        if (const auto alpn = textOf(extra, "alpn"))
            set(tls, "alpn", splitList(*alpn));
    }

    void putServerName(Json& tls) const
    {
        std::string name = tlsServerName();
        if (!name.empty())
            set(tls, "serverName", std::move(name));
    }

    Json wsSettings(const std::optional<std::string>& host, bool pathAsText) const
    {
        Json ws = jsonbuild::object(2);
        if (pathAsText) {
            set(ws, "path", textOf(extra, "path").value_or("/"));
        } else {
            set(ws, "path", valueOr(extra, "path", "/"));
        }
        if (host && !host->empty())
            set(ws, "headers", obj("Host", *host));
        return ws;
    }

    Json grpcSettings() const
    {
        Json grpc = jsonbuild::object(2);
        if (const Json* name = present(extra, "serviceName"))
            set(grpc, "serviceName", *name);
        else
            set(grpc, "serviceName", valueOr(extra, "path", ""));
        set(grpc, "multiMode", isTrue(extra, "multiMode"));
        return grpc;
    }

    Json realitySettings(std::string serverName) const
    {
        Json reality = jsonbuild::object(7);
        if (!serverName.empty())
            set(reality, "serverName", std::move(serverName));
        set(reality, "fingerprint", valueOr(extra, "fp", "chrome"));
        for (auto [from, to] : {std::pair {"pbk", "publicKey"}, {"sid", "shortId"}, {"spx", "spiderX"}})
            if (const Json* v = present(extra, from))
                set(reality, to, *v);
        set(reality, "show", false);
        return reality;
    }
};

qint64 integerOf(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    return linktext::parseWholeNumber(QStringView(*text).trimmed()).value_or(0);
}

Json vmess(const Reader& r)
{
    const ServerNode& n = r.node;
    const auto security = textOf(r.extra, "security");
    Json user = jsonbuild::object(3);
    set(user, "id", credentialOf(n));
    set(user, "alterId", integerOf(n.alterId()));
    set(user, "security", security.value_or("auto"));

    Json out = jsonbuild::object(4);
    set(out, "protocol", "vmess");
    set(out, "settings",
        obj("vnext", list(obj("address", text(n.server()), "port", n.port(), "users", list(std::move(user))))));
    set(out, "mux", obj("enabled", false));

    const QStringView network = networkOf(n);
    Json stream = jsonbuild::object(4);
    set(stream, "network", text(network));
    if (network == u"ws")
        set(stream, "wsSettings", r.wsSettings(textOf(r.extra, "host"), false));
    if (network == u"grpc")
        set(stream, "grpcSettings", r.grpcSettings());
    if (isTrue(r.extra, "tls") || isText(r.extra, "tls", "tls") || equals(security, "tls")) {
        set(stream, "security", "tls");
        Json tls = jsonbuild::object(3);
        r.putServerName(tls);
        set(tls, "allowInsecure", r.insecure());
        r.putAlpn(tls);
        set(stream, "tlsSettings", std::move(tls));
    }
    set(out, "streamSettings", std::move(stream));
    return out;
}

Json trojan(const Reader& r)
{
    const ServerNode& n = r.node;
    Json out = jsonbuild::object(3);
    set(out, "protocol", "trojan");
    set(out, "settings",
        obj("servers", list(obj("address", r.trimmedServer(), "port", n.port(), "password", credentialOf(n)))));

    const QStringView network = networkOf(n);
    const auto sni = textOf(r.extra, "sni");
    Json stream = jsonbuild::object(5);
    set(stream, "network", text(network));
    if (network == u"ws")
        set(stream, "wsSettings", r.wsSettings(textOf(r.extra, "host"), false));
    if (network == u"grpc")
        set(stream, "grpcSettings", r.grpcSettings());
    if (isText(r.extra, "security", "reality")) {
        set(stream, "security", "reality");
        set(stream, "realitySettings", r.realitySettings(sni && !sni->empty() ? *sni : r.trimmedServer()));
    } else {
        set(stream, "security", "tls");
        const bool insecure = isTrue(r.extra, "skip-cert-verify") || isTrue(r.extra, "allowInsecure");
        if (sni || insecure) {
            Json tls = jsonbuild::object(2);
            if (sni)
                set(tls, "serverName", *sni);
            if (insecure)
                set(tls, "allowInsecure", true);
            set(stream, "tlsSettings", std::move(tls));
        }
    }
    if (network == u"tcp") {
        if (const auto header = textOf(r.extra, "headerType"))
            set(stream, "tcpSettings", obj("header", obj("type", *header)));
    }
    set(out, "streamSettings", std::move(stream));
    return out;
}

Json vless(const Reader& r)
{
    const ServerNode& n = r.node;
    const auto security = textOf(r.extra, "security");
    const auto headerType = textOf(r.extra, "headerType");
    const auto host = textOf(r.extra, "host");
    const auto path = textOf(r.extra, "path");

    Json user = jsonbuild::object(3);
    set(user, "id", credentialOf(n));
    set(user, "encryption", valueOr(r.extra, "encryption", "none"));
    if (const Json* flow = present(r.extra, "flow"))
        set(user, "flow", *flow);
    else
        set(user, "flow", equals(security, "reality") ? "xtls-rprx-vision" : "");

    Json out = jsonbuild::object(3);
    set(out, "protocol", "vless");
    set(out, "settings",
        obj("vnext", list(obj("address", r.trimmedServer(), "port", n.port(), "users", list(std::move(user))))));

    const QStringView network = networkOf(n);
    Json stream = jsonbuild::object(4);
    set(stream, "network", text(network));
    if (network == u"tcp") {
        Json header = jsonbuild::object(2);
        if (equals(headerType, "http")) {
            set(header, "type", "http");
            Json request = jsonbuild::object(2);
            if (host && !host->empty())
                set(request, "headers", obj("Host", splitList(*host)));
            if (path && !path->empty())
                set(request, "path", splitList(*path));
            set(header, "request", std::move(request));
        } else {
            set(header, "type", "none");
        }
        set(stream, "tcpSettings", obj("header", std::move(header)));
    }
    if (network == u"ws")
        set(stream, "wsSettings", r.wsSettings(host, true));
    if (network == u"grpc")
        set(stream, "grpcSettings", r.grpcSettings());
    if (equals(security, "reality")) {
        set(stream, "security", "reality");
        Json reality = r.realitySettings(r.tlsServerName());
        r.putAlpn(reality);
        set(stream, "realitySettings", std::move(reality));
    } else if (isTrue(r.extra, "tls") || isText(r.extra, "tls", "tls") || equals(security, "tls")) {
        set(stream, "security", "tls");
        Json tls = jsonbuild::object(4);
        r.putServerName(tls);
        set(tls, "allowInsecure", r.insecure());
        set(tls, "fingerprint", valueOr(r.extra, "fp", "chrome"));
        r.putAlpn(tls);
        set(stream, "tlsSettings", std::move(tls));
    }
    set(out, "streamSettings", std::move(stream));
    return out;
}

Json hysteria2(const Reader& r)
{
    const ServerNode& n = r.node;
    // YAML nodes keep the password only in their map.
    std::string auth = credentialOf(n);
    if (!n.uuid())
        if (const Json* password = present(r.extra, "password"); password && password->is_string())
            auth = throughQt(password->get_ref<const std::string&>());

    Json out = jsonbuild::object(3);
    set(out, "protocol", "hysteria");
    // Current Xray refuses a hysteria outbound whose settings lack the version.
    set(out, "settings", obj("version", 2, "address", r.trimmedServer(), "port", n.port()));
    Json tls = jsonbuild::object(3);
    const Json* sni = present(r.extra, "sni");
    set(tls, "serverName", sni ? *sni : Json(r.trimmedServer()));
    set(tls, "allowInsecure", r.insecure());
    set(tls, "alpn", list("h3"));
    Json stream = jsonbuild::object(4);
    set(stream, "network", "hysteria");
    set(stream, "hysteriaSettings", obj("version", 2, "auth", std::move(auth), "up", "100mbps", "down", "100mbps"));
    set(stream, "security", "tls");
    set(stream, "tlsSettings", std::move(tls));
    set(out, "streamSettings", std::move(stream));
    return out;
}

Json shadowsocks(const Reader& r)
{
    const ServerNode& n = r.node;
    Json out = jsonbuild::object(3);
    set(out, "protocol", "shadowsocks");
    set(out, "settings",
        obj("servers",
            list(obj("address", text(n.server()), "port", n.port(), "method",
                n.security() ? text(*n.security()) : std::string("aes-256-gcm"), "password", credentialOf(n)))));
    set(out, "streamSettings", obj("network", "tcp", "security", "none"));
    return out;
}

Json wireguard(const Reader& r)
{
    const ServerNode& n = r.node;
    // Never fall back to the private key: a missing peer key cannot be guessed.
    Json peerKey = firstOf(r.extra, {"publicKey", "public-key"});
    if (!peerKey.is_string() || peerKey.get_ref<const std::string&>().empty())
        throw UnusableNodeError(l10n::tr(u"WireGuard 节点缺少对端公钥，无法连接"));

    Json address = Json::array();
    const Json local = firstOf(r.extra, {"localAddress", "ip"});
    if (local.is_null())
        address.push_back("10.0.0.1/32");
    else
        address.push_back(local.is_string()
                ? text(QString::fromStdString(local.get_ref<const std::string&>()).trimmed())
                : local.dump());

    Json out = jsonbuild::object(2);
    set(out, "protocol", "wireguard");
    Json settings = jsonbuild::object(3);
    set(settings, "secretKey", firstOf(r.extra, {"privateKey", "secretKey", "private-key"}));
    set(settings, "address", std::move(address));
    set(settings, "peers",
        list(obj("publicKey", std::move(peerKey), "endpoint", text(n.server() + u':' + QString::number(n.port())),
            "keepAlive", 25)));
    set(out, "settings", std::move(settings));
    return out;
}

// Types sing-box can carry (compared in lower case, as its builder does).
bool tunCarries(const QString& type)
{
    static const QStringList known = {QStringLiteral("vless"), QStringLiteral("vmess"), QStringLiteral("trojan"),
        QStringLiteral("shadowsocks"), QStringLiteral("ss"), QStringLiteral("hysteria2"), QStringLiteral("hy2"),
        QStringLiteral("tuic"), QStringLiteral("wireguard"), QStringLiteral("wg")};
    return known.contains(type.toLower());
}
} // namespace

Json ServerNode::toV2rayConfig() const
{
    const Reader r {*this, f_.extra};
    const QString& t = f_.type;
    if (t == u"vmess")
        return vmess(r);
    if (t == u"trojan")
        return trojan(r);
    if (t == u"vless")
        return vless(r);
    if (t == u"hysteria2")
        return hysteria2(r);
    if (t == u"shadowsocks" || t == u"ss")
        return shadowsocks(r);
    if (t == u"wireguard")
        return wireguard(r);
    // Xray has no outbound for these: refuse before a core starts rather than write one it rejects.
    if (tunCarries(t))
        throw UnusableNodeError(
            l10n::trf(u"该节点协议（{type}）需要开启 TUN 模式后连接", {{QStringLiteral("type"), t}}));
    throw UnusableNodeError(l10n::trf(u"不支持该节点协议：{type}", {{QStringLiteral("type"), t}}));
}
