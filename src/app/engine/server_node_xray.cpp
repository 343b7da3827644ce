// The Xray outbound of a node.
#include "engine/server_node.h"

#include "engine/json_build.h"
#include "engine/link_text.h"
#include "engine/unusable_node_error.h"
#include "l10n/tr.h"

namespace {
using jsonbuild::list;
using jsonbuild::obj;

std::string s(const QString& text)
{
    return text.toStdString();
}

const Json* present(const Json& extra, const char* key)
{
    const Json* value = json::member(extra, key);
    return value && !value->is_null() ? value : nullptr;
}

// A value the builder reads as text: none when absent or null, a TypeError for another kind.
std::optional<QString> textOf(const Json& extra, const char* key)
{
    const Json* value = present(extra, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(QStringLiteral("\"%1\" is a %2, not a text")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(value->type_name())));
    return QString::fromStdString(value->get<std::string>());
}

bool isTrue(const Json& extra, const char* key)
{
    const Json* value = json::member(extra, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool isText(const Json& extra, const char* key, const char* text)
{
    const Json* value = json::member(extra, key);
    return value && value->is_string() && value->get<std::string>() == text;
}

Json valueOr(const Json& extra, const char* key, Json fallback)
{
    const Json* value = present(extra, key);
    return value ? *value : fallback;
}

Json splitList(const QString& text)
{
    Json list = Json::array();
    for (const QString& piece : text.split(u',')) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            list.push_back(s(trimmed));
    }
    return list;
}

struct Reader {
    const ServerNode& node;
    const Json& extra;

    QString trimmedServer() const { return node.server().trimmed(); }

    // sni when non-empty, else host when present (also empty), else the trimmed server.
    QString tlsServerName() const
    {
        if (auto sni = textOf(extra, "sni"); sni && !sni->isEmpty())
            return *sni;
        if (auto host = textOf(extra, "host"))
            return *host;
        return trimmedServer();
    }

    bool insecure() const { return isTrue(extra, "allowInsecure") || isTrue(extra, "insecure"); }

    void putAlpn(Json& tls) const
    {
        if (auto alpn = textOf(extra, "alpn"))
            tls["alpn"] = splitList(*alpn);
    }

    void putServerName(Json& tls) const
    {
        const QString name = tlsServerName();
        if (!name.isEmpty())
            tls["serverName"] = s(name);
    }

    Json wsSettings(const std::optional<QString>& host, bool pathAsText) const
    {
        Json ws = jsonbuild::object();
        if (pathAsText)
            ws["path"] = s(textOf(extra, "path").value_or(QStringLiteral("/")));
        else
            ws["path"] = valueOr(extra, "path", "/");
        if (host && !host->isEmpty())
            ws["headers"] = obj("Host", s(*host));
        return ws;
    }

    Json grpcSettings() const
    {
        Json grpc = jsonbuild::object();
        if (const Json* name = present(extra, "serviceName"))
            grpc["serviceName"] = *name;
        else
            grpc["serviceName"] = valueOr(extra, "path", "");
        grpc["multiMode"] = isTrue(extra, "multiMode");
        return grpc;
    }

    Json realitySettings(const QString& serverName) const
    {
        Json reality = jsonbuild::object();
        if (!serverName.isEmpty())
            reality["serverName"] = s(serverName);
        reality["fingerprint"] = valueOr(extra, "fp", "chrome");
        for (auto [from, to] : {std::pair {"pbk", "publicKey"}, {"sid", "shortId"}, {"spx", "spiderX"}})
            if (const Json* v = present(extra, from))
                reality[to] = *v;
        reality["show"] = false;
        return reality;
    }
};

qint64 integerOf(const std::optional<QString>& text)
{
    if (!text)
        return 0;
    return linktext::parseWholeNumber(text->trimmed()).value_or(0);
}

Json vmess(const Reader& r)
{
    const ServerNode& n = r.node;
    Json user = jsonbuild::object();
    user["id"] = s(n.uuid().value_or(QString()));
    user["alterId"] = integerOf(n.alterId());
    user["security"] = s(textOf(r.extra, "security").value_or(QStringLiteral("auto")));

    Json out = jsonbuild::object();
    out["protocol"] = "vmess";
    out["settings"]
        = obj("vnext", list(obj("address", s(n.server()), "port", n.port(), "users", list(std::move(user)))));
    out["mux"] = obj("enabled", false);

    const QString network = n.network().value_or(QStringLiteral("tcp"));
    Json stream = jsonbuild::object();
    stream["network"] = s(network);
    if (network == u"ws")
        stream["wsSettings"] = r.wsSettings(textOf(r.extra, "host"), false);
    if (network == u"grpc")
        stream["grpcSettings"] = r.grpcSettings();
    if (isTrue(r.extra, "tls") || isText(r.extra, "tls", "tls") || textOf(r.extra, "security") == u"tls") {
        stream["security"] = "tls";
        Json tls = jsonbuild::object();
        r.putServerName(tls);
        tls["allowInsecure"] = r.insecure();
        r.putAlpn(tls);
        stream["tlsSettings"] = std::move(tls);
    }
    out["streamSettings"] = std::move(stream);
    return out;
}

Json trojan(const Reader& r)
{
    const ServerNode& n = r.node;
    Json out = jsonbuild::object();
    out["protocol"] = "trojan";
    out["settings"] = obj("servers",
        list(obj("address", s(r.trimmedServer()), "port", n.port(), "password", s(n.uuid().value_or(QString())))));

    const QString network = n.network().value_or(QStringLiteral("tcp"));
    const auto sni = textOf(r.extra, "sni");
    Json stream = jsonbuild::object();
    stream["network"] = s(network);
    if (network == u"ws")
        stream["wsSettings"] = r.wsSettings(textOf(r.extra, "host"), false);
    if (network == u"grpc")
        stream["grpcSettings"] = r.grpcSettings();
    if (isText(r.extra, "security", "reality")) {
        stream["security"] = "reality";
        stream["realitySettings"] = r.realitySettings(sni && !sni->isEmpty() ? *sni : r.trimmedServer());
    } else {
        stream["security"] = "tls";
        const bool insecure = isTrue(r.extra, "skip-cert-verify") || isTrue(r.extra, "allowInsecure");
        if (sni || insecure) {
            Json tls = jsonbuild::object();
            if (sni)
                tls["serverName"] = s(*sni);
            if (insecure)
                tls["allowInsecure"] = true;
            stream["tlsSettings"] = std::move(tls);
        }
    }
    if (network == u"tcp") {
        if (auto header = textOf(r.extra, "headerType"))
            stream["tcpSettings"] = obj("header", obj("type", s(*header)));
    }
    out["streamSettings"] = std::move(stream);
    return out;
}

Json vless(const Reader& r)
{
    const ServerNode& n = r.node;
    const auto security = textOf(r.extra, "security");
    const auto headerType = textOf(r.extra, "headerType");
    const auto host = textOf(r.extra, "host");
    const auto path = textOf(r.extra, "path");

    Json user = jsonbuild::object();
    user["id"] = s(n.uuid().value_or(QString()));
    user["encryption"] = valueOr(r.extra, "encryption", "none");
    if (const Json* flow = present(r.extra, "flow"))
        user["flow"] = *flow;
    else
        user["flow"] = security == u"reality" ? "xtls-rprx-vision" : "";

    Json out = jsonbuild::object();
    out["protocol"] = "vless";
    out["settings"]
        = obj("vnext", list(obj("address", s(r.trimmedServer()), "port", n.port(), "users", list(std::move(user)))));

    const QString network = n.network().value_or(QStringLiteral("tcp"));
    Json stream = jsonbuild::object();
    stream["network"] = s(network);
    if (network == u"tcp") {
        Json header = jsonbuild::object();
        if (headerType == u"http") {
            header["type"] = "http";
            Json request = jsonbuild::object();
            if (host && !host->isEmpty())
                request["headers"] = obj("Host", splitList(*host));
            if (path && !path->isEmpty())
                request["path"] = splitList(*path);
            header["request"] = std::move(request);
        } else {
            header["type"] = "none";
        }
        stream["tcpSettings"] = obj("header", std::move(header));
    }
    if (network == u"ws")
        stream["wsSettings"] = r.wsSettings(host, true);
    if (network == u"grpc")
        stream["grpcSettings"] = r.grpcSettings();
    if (security == u"reality") {
        stream["security"] = "reality";
        Json reality = r.realitySettings(r.tlsServerName());
        r.putAlpn(reality);
        stream["realitySettings"] = std::move(reality);
    } else if (isTrue(r.extra, "tls") || isText(r.extra, "tls", "tls") || security == u"tls") {
        stream["security"] = "tls";
        Json tls = jsonbuild::object();
        r.putServerName(tls);
        tls["allowInsecure"] = r.insecure();
        tls["fingerprint"] = valueOr(r.extra, "fp", "chrome");
        r.putAlpn(tls);
        stream["tlsSettings"] = std::move(tls);
    }
    out["streamSettings"] = std::move(stream);
    return out;
}

Json hysteria2(const Reader& r)
{
    const ServerNode& n = r.node;
    // YAML nodes keep the password only in their map.
    QString auth = n.uuid().value_or(QString());
    if (!n.uuid())
        if (const Json* password = present(r.extra, "password"); password && password->is_string())
            auth = QString::fromStdString(password->get<std::string>());

    Json out = jsonbuild::object();
    out["protocol"] = "hysteria";
    // Current Xray refuses a hysteria outbound whose settings lack the version.
    out["settings"] = obj("version", 2, "address", s(r.trimmedServer()), "port", n.port());
    Json tls = jsonbuild::object();
    tls["serverName"] = present(r.extra, "sni") ? *present(r.extra, "sni") : Json(s(r.trimmedServer()));
    tls["allowInsecure"] = r.insecure();
    tls["alpn"] = Json::array({"h3"});
    Json stream = jsonbuild::object();
    stream["network"] = "hysteria";
    stream["hysteriaSettings"] = obj("version", 2, "auth", s(auth), "up", "100mbps", "down", "100mbps");
    stream["security"] = "tls";
    stream["tlsSettings"] = std::move(tls);
    out["streamSettings"] = std::move(stream);
    return out;
}

Json shadowsocks(const Reader& r)
{
    const ServerNode& n = r.node;
    Json out = jsonbuild::object();
    out["protocol"] = "shadowsocks";
    out["settings"] = obj("servers",
        list(obj("address", s(n.server()), "port", n.port(), "method",
            s(n.security().value_or(QStringLiteral("aes-256-gcm"))), "password", s(n.uuid().value_or(QString())))));
    out["streamSettings"] = obj("network", "tcp", "security", "none");
    return out;
}

Json wireguard(const Reader& r)
{
    const ServerNode& n = r.node;
    // Never fall back to the private key: a missing peer key cannot be guessed.
    Json peerKey = valueOr(r.extra, "publicKey", valueOr(r.extra, "public-key", nullptr));
    if (!peerKey.is_string() || peerKey.get<std::string>().empty())
        throw UnusableNodeError(l10n::tr(u"WireGuard 节点缺少对端公钥，无法连接"));

    Json address = Json::array();
    const Json local = valueOr(r.extra, "localAddress", valueOr(r.extra, "ip", nullptr));
    if (local.is_null())
        address.push_back("10.0.0.1/32");
    else
        address.push_back(
            local.is_string() ? s(QString::fromStdString(local.get<std::string>()).trimmed()) : local.dump());

    Json out = jsonbuild::object();
    out["protocol"] = "wireguard";
    Json settings = jsonbuild::object();
    settings["secretKey"]
        = valueOr(r.extra, "privateKey", valueOr(r.extra, "secretKey", valueOr(r.extra, "private-key", nullptr)));
    settings["address"] = std::move(address);
    settings["peers"] = list(
        obj("publicKey", peerKey, "endpoint", s(n.server() + u':' + QString::number(n.port())), "keepAlive", 25));
    out["settings"] = std::move(settings);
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
    if (t == u"shadowsocks")
        return shadowsocks(r);
    if (t == u"wireguard")
        return wireguard(r);
    // Xray has no outbound for these: refuse before a core starts rather than write one it rejects.
    if (tunCarries(t))
        throw UnusableNodeError(
            l10n::trf(u"该节点协议（{type}）需要开启 TUN 模式后连接", {{QStringLiteral("type"), t}}));
    throw UnusableNodeError(l10n::trf(u"不支持该节点协议：{type}", {{QStringLiteral("type"), t}}));
}
