#include "engine/singbox_outbound.h"

#include "engine/link_text.h"
#include "engine/unusable_node_error.h"
#include "l10n/tr.h"

#include <QRegularExpression>

namespace {
std::string utf8(const QString& text)
{
    return text.toStdString();
}

const Json* get(const Json& extra, const char* key)
{
    const Json* value = json::member(extra, key);
    return value && !value->is_null() ? value : nullptr;
}

// The first of the keys that is present, else the fallback.
Json first(const Json& extra, std::initializer_list<const char*> keys, Json fallback)
{
    for (const char* key : keys)
        if (const Json* value = get(extra, key))
            return *value;
    return fallback;
}

bool isTrue(const Json& extra, const char* key)
{
    const Json* value = get(extra, key);
    return value && value->is_boolean() && value->get<bool>();
}

bool isText(const Json* value, const char* text)
{
    return value && value->is_string() && value->get<std::string>() == text;
}

bool isNonEmpty(const Json* value)
{
    return value && !(value->is_string() && value->get<std::string>().empty());
}

// sing-box declares these fields as integers and refuses a text in them.
Json integerOf(const Json& value, qint64 fallback)
{
    if (value.is_number_integer() || value.is_number_unsigned())
        return value;
    if (value.is_number_float())
        return qint64(value.get<double>());
    if (value.is_string())
        return linktext::parseWholeNumber(QString::fromStdString(value.get<std::string>()).trimmed())
            .value_or(fallback);
    return fallback;
}

// Clash writes bandwidths as "30 Mbps" (no unit meaning Mbps); sing-box wants whole Mbps.
Json mbpsOf(const Json& value)
{
    if (!value.is_string())
        return integerOf(value, 100);
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*(\\d+)\\s*([kmgt]?)(?:bps)?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(QString::fromStdString(value.get<std::string>()));
    if (!match.hasMatch())
        return 100;
    const qint64 n = match.captured(1).toLongLong();
    const QString unit = match.captured(2).toLower();
    if (unit == u"k")
        return qMax<qint64>(1, n / 1000);
    if (unit == u"g")
        return n * 1000;
    if (unit == u"t")
        return n * 1000 * 1000;
    return n;
}

// "1,2,3" as the list of bytes sing-box reads (a text there would be read as base64).
Json reservedOf(const Json& value)
{
    if (!value.is_string())
        return value;
    Json bytes = Json::array();
    for (const QString& piece : QString::fromStdString(value.get<std::string>()).split(u',', Qt::SkipEmptyParts)) {
        const auto n = linktext::parseWholeNumber(piece.trimmed());
        if (!n || *n < 0 || *n > 255)
            return value;
        bytes.push_back(*n);
    }
    return bytes;
}

Json credential(const ServerNode& node, const Json& extra, std::initializer_list<const char*> keys)
{
    if (node.uuid())
        return utf8(*node.uuid());
    return first(extra, keys, "");
}

Json begin(const char* type, const ServerNode& node)
{
    Json out = Json::object();
    out["type"] = type;
    out["tag"] = "proxy";
    out["server"] = utf8(node.server());
    out["server_port"] = node.port();
    return out;
}

Json realityOf(const Json& extra)
{
    return {{"enabled", true}, {"public_key", first(extra, {"pbk"}, "")}, {"short_id", first(extra, {"sid"}, "")}};
}

Json vless(const ServerNode& node, const Json& extra)
{
    Json out = begin("vless", node);
    const Json security = first(extra, {"security", "tls", "security_type"}, nullptr);
    const bool reality = isText(&security, "reality");
    const bool tlsOn = isText(&security, "tls") || reality || isTrue(extra, "tls");
    out["uuid"] = credential(node, extra, {"id"});
    if (const Json* flow = get(extra, "flow"); flow && !(flow->is_string() && flow->get<std::string>().empty()))
        out["flow"] = *flow;
    if (tlsOn) {
        Json tls = Json::object();
        tls["enabled"] = true;
        tls["server_name"] = first(extra, {"sni"}, utf8(node.server()));
        tls["insecure"] = isTrue(extra, "allowInsecure") || isTrue(extra, "skip-cert-verify");
        // sing-box refuses a REALITY client without uTLS.
        tls["utls"]
            = {{"enabled", isNonEmpty(get(extra, "fp")) || reality}, {"fingerprint", first(extra, {"fp"}, "chrome")}};
        tls["reality"] = reality ? realityOf(extra) : Json(nullptr);
        out["tls"] = std::move(tls);
    }
    out["transport"] = SingboxOutbound::buildTransport(extra, node.network());
    return out;
}

Json vmess(const ServerNode& node, const Json& extra)
{
    Json out = begin("vmess", node);
    out["uuid"] = credential(node, extra, {"id"});
    if (node.alterId())
        out["alter_id"] = integerOf(utf8(*node.alterId()), 0);
    else
        out["alter_id"] = integerOf(first(extra, {"aid"}, 0), 0);
    out["security"] = first(extra, {"scy"}, "auto");
    if (isText(get(extra, "tls"), "tls") || isText(get(extra, "security"), "tls"))
        out["tls"] = {{"enabled", true}, {"server_name", first(extra, {"sni", "host"}, utf8(node.server()))}};
    else
        out["tls"] = nullptr;
    out["transport"] = SingboxOutbound::buildTransport(extra, node.network());
    return out;
}

Json trojan(const ServerNode& node, const Json& extra)
{
    Json out = begin("trojan", node);
    out["password"] = get(extra, "password") ? *get(extra, "password") : credential(node, extra, {});
    Json tls = Json::object();
    tls["enabled"] = true;
    tls["server_name"] = first(extra, {"sni"}, utf8(node.server()));
    tls["insecure"] = isTrue(extra, "allowInsecure");
    if (isText(get(extra, "security"), "reality")) {
        tls["utls"] = {{"enabled", true}, {"fingerprint", first(extra, {"fp"}, "chrome")}};
        tls["reality"] = realityOf(extra);
    }
    out["tls"] = std::move(tls);
    // Share links of current panels carry ws and gRPC transports for trojan too.
    const Json transport = SingboxOutbound::buildTransport(extra, node.network());
    if (!transport.is_null())
        out["transport"] = transport;
    return out;
}

Json shadowsocks(const ServerNode& node, const Json& extra)
{
    Json out = begin("shadowsocks", node);
    out["method"] = first(extra, {"method", "cipher"}, "aes-256-gcm");
    out["password"] = first(extra, {"password"}, "");
    return out;
}

Json hysteria2(const ServerNode& node, const Json& extra)
{
    Json out = begin("hysteria2", node);
    Json password = first(extra, {"password", "auth"}, nullptr);
    out["password"] = password.is_null() ? credential(node, extra, {}) : password;
    out["up_mbps"] = mbpsOf(first(extra, {"up", "up_mbps"}, 100));
    out["down_mbps"] = mbpsOf(first(extra, {"down", "down_mbps"}, 100));
    if (isNonEmpty(get(extra, "obfs")))
        out["obfs"] = {{"type", first(extra, {"obfs-type"}, "salamander")},
            {"password", first(extra, {"obfs-password", "obfs"}, "")}};
    else
        out["obfs"] = nullptr;
    Json tls = Json::object();
    tls["enabled"] = true;
    tls["server_name"] = first(extra, {"sni"}, utf8(node.server()));
    // Share links keep the switch as "allowInsecure".
    tls["insecure"] = isTrue(extra, "insecure") || isTrue(extra, "skip-cert-verify") || isTrue(extra, "allowInsecure");
    out["tls"] = std::move(tls);
    return out;
}

Json tuic(const ServerNode& node, const Json& extra)
{
    Json out = begin("tuic", node);
    out["uuid"] = credential(node, extra, {"uuid"});
    out["password"] = first(extra, {"password"}, "");
    out["congestion_control"] = first(extra, {"congestion-controller", "congestion_control"}, "bbr");
    out["udp_relay_mode"] = first(extra, {"udp-relay-mode"}, "native");
    out["zero_rtt_handshake"] = first(extra, {"reduce-rtt"}, false);
    Json alpn = Json::array({"h3"});
    if (const Json* value = get(extra, "alpn"))
        alpn = value->is_array() ? *value : Json::array({*value});
    out["tls"] = {{"enabled", true}, {"server_name", first(extra, {"sni"}, utf8(node.server()))},
        {"insecure", isTrue(extra, "skip-cert-verify")}, {"alpn", alpn}};
    return out;
}

Json wireguard(const ServerNode& node, const Json& extra)
{
    const Json peerKey = first(extra, {"public-key", "publicKey", "peer-public-key"}, "");
    if (!peerKey.is_string() || peerKey.get<std::string>().empty())
        throw UnusableNodeError(l10n::tr(u"WireGuard 节点缺少对端公钥，无法连接"));
    Json out = begin("wireguard", node);
    out["local_address"]
        = first(extra, {"local-address", "address", "localAddress", "ip"}, Json::array({"10.0.0.2/32"}));
    out["private_key"] = first(extra, {"private-key", "privateKey"}, "");
    out["peer_public_key"] = peerKey;
    out["pre_shared_key"] = first(extra, {"pre-shared-key", "presharedKey"}, "");
    out["reserved"] = get(extra, "reserved") ? reservedOf(*get(extra, "reserved")) : Json(nullptr);
    out["mtu"] = integerOf(first(extra, {"mtu"}, 1280), 1280);
    return out;
}
} // namespace

Json SingboxOutbound::buildTransport(const Json& extra, const std::optional<QString>& network)
{
    Json kindValue = first(extra, {"net", "network"}, nullptr);
    if (kindValue.is_null() && network)
        kindValue = utf8(*network);
    if (kindValue.is_null())
        kindValue = first(extra, {"type"}, "tcp");
    const std::string kind = kindValue.is_string() ? kindValue.get<std::string>() : std::string();
    if (kind == "ws") {
        Json t = Json::object();
        t["type"] = "ws";
        t["path"] = first(extra, {"path"}, "/");
        t["headers"] = get(extra, "host") ? Json {{"Host", *get(extra, "host")}} : Json(nullptr);
        return t;
    }
    if (kind == "grpc")
        return {{"type", "grpc"}, {"service_name", first(extra, {"serviceName", "path"}, "")}};
    if (kind == "h2" || kind == "http") {
        Json t = Json::object();
        t["type"] = "http";
        t["host"] = get(extra, "host") ? Json::array({*get(extra, "host")}) : Json(nullptr);
        t["path"] = first(extra, {"path"}, "/");
        return t;
    }
    return nullptr;
}

Json SingboxOutbound::build(const ServerNode& node)
{
    const Json& extra = node.extra();
    const QString type = node.type().toLower();
    if (type == u"vless")
        return vless(node, extra);
    if (type == u"vmess")
        return vmess(node, extra);
    if (type == u"trojan")
        return trojan(node, extra);
    if (type == u"shadowsocks" || type == u"ss")
        return shadowsocks(node, extra);
    if (type == u"hysteria2" || type == u"hy2")
        return hysteria2(node, extra);
    if (type == u"tuic")
        return tuic(node, extra);
    if (type == u"wireguard" || type == u"wg")
        return wireguard(node, extra);
    Json out = begin("vless", node);
    out["uuid"] = utf8(node.uuid().value_or(QString()));
    return out;
}
