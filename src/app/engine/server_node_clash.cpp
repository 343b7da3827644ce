// Nodes from the proxy maps of Clash YAML lists.
#include "engine/server_node.h"

#include "core/errors.h"
#include "engine/link_text.h"

namespace {
// Turns one proxy map into a ServerNode: the common fields are read first, then a branch on "type"
// picks the keys that feed the credential, transport and security, and acceptable() has the last
// word. The helpers separate absent from mistyped: a missing or null key reads as absent, while a
// value of another kind where text is needed throws TypeError. A bad port or a refused node gives
// null instead of a throw. Each branch copies the whole map into extra, so keys not handled here
// are kept.
const Json* presentValue(const Json& map, const char* key)
{
    const Json* value = json::member(map, key);
    return value && !value->is_null() ? value : nullptr;
}

std::optional<QString> textOf(const Json& map, const char* key)
{
    const Json* value = presentValue(map, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(QStringLiteral("\"%1\" is a %2, not a text")
                            .arg(QString::fromLatin1(key), QString::fromLatin1(value->type_name())));
    return QString::fromStdString(value->get<std::string>());
}

QString textForm(const Json& value)
{
    // Text is taken without quotes and other kinds as their JSON text, so a port written as 443 or
    // as "443" gives the same result.
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}
} // namespace

ServerNodePtr ServerNode::fromClashConfig(const Json& map)
{
    if (!map.is_object())
        throw TypeError(QStringLiteral("a proxy is not a map"));
    Fields f;
    f.type = textOf(map, "type").value_or(QString());
    f.name = textOf(map, "name").value_or(QStringLiteral("Unknown"));
    f.server = textOf(map, "server").value_or(QString());
    if (const Json* port = presentValue(map, "port")) {
        const auto value = linktext::parseWholeNumber(textForm(*port).trimmed());
        if (!value || *value < 0 || *value > 65535)
            return nullptr;
        f.port = int(*value);
    }

    if (f.type == u"vmess") {
        const Json* wsOpts = presentValue(map, "ws-opts");
        if (wsOpts && !wsOpts->is_object())
            throw TypeError(QStringLiteral("\"ws-opts\" is not a map"));
        // Without "network", the presence of "ws-opts" decides: "ws" when it is there, "tcp" when
        // it is missing or null.
        if (auto network = textOf(map, "network"))
            f.network = network;
        else
            f.network = wsOpts ? QStringLiteral("ws") : QStringLiteral("tcp");
        if (auto cipher = textOf(map, "cipher"))
            f.security = cipher;
        else
            f.security = textOf(map, "security").value_or(QStringLiteral("auto"));
        f.uuid = textOf(map, "uuid");
        const Json* alterId = presentValue(map, "alterId");
        f.alterId = alterId ? textForm(*alterId) : QStringLiteral("0");

        Json extra = map;
        if (wsOpts) {
            const Json* path = presentValue(*wsOpts, "path");
            // The nested websocket settings are lifted to the top level of extra, replacing a
            // "path" or "host" the map already had there.
            extra["path"] = path ? *path : Json("/");
            const Json* headers = json::member(*wsOpts, "headers");
            const Json* host = headers ? json::member(*headers, "Host") : nullptr;
            extra["host"] = host ? *host : Json(nullptr);
        }
        // Only a boolean true becomes the text "tls"; false or a text stays as the copy has it.
        if (const Json* tls = json::member(map, "tls"); tls && tls->is_boolean() && tls->get<bool>())
            extra["tls"] = "tls";
        if (const Json* serverName = presentValue(map, "servername"))
            extra["sni"] = *serverName;
        f.extra = std::move(extra);
    } else if (f.type == u"trojan") {
        f.uuid = textOf(map, "password");
        f.network = textOf(map, "network").value_or(QStringLiteral("tcp"));
        Json extra = map;
        const Json* sni = presentValue(map, "sni");
        // The key is set even when neither name is given, then as null; "sni" wins over
        // "servername".
        extra["sni"]
            = sni ? *sni : (presentValue(map, "servername") ? *presentValue(map, "servername") : Json(nullptr));
        f.extra = std::move(extra);
    } else if (f.type == u"vless") {
        f.uuid = textOf(map, "uuid");
        f.network = textOf(map, "network").value_or(QStringLiteral("tcp"));
        f.extra = map;
    } else if (f.type == u"ss") {
        // The type stays as written; the password and method are where an ss:// link puts them, so
        // that Xray carries the node without TUN. sing-box reads "cipher" and "password" from the map.
        f.uuid = textOf(map, "password");
        f.security = textOf(map, "cipher");
        f.extra = map;
    } else {
        f.extra = map;
    }
    // This needs type and uuid filled in, because the user id is checked only for some types.
    if (!acceptable(f))
        return nullptr;
    return make(std::move(f));
}
