#include "engine/xray_document.h"

#include "core/errors.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {
std::string utf8(const QString& text)
{
    return text.toStdString();
}

// Rebuilds an object with `key` placed right after `after` (or at the end).
void insertAfter(Json& object, const char* after, const char* key, Json value)
{
    Json rebuilt = Json::object();
    bool placed = false;
    for (auto it = object.begin(); it != object.end(); ++it) {
        rebuilt[it.key()] = std::move(it.value());
        if (it.key() == after) {
            rebuilt[key] = value;
            placed = true;
        }
    }
    if (!placed)
        rebuilt[key] = std::move(value);
    object = std::move(rebuilt);
}

// Puts `key` first, replacing any value it had.
void putFirst(Json& object, const char* key, Json value)
{
    Json rebuilt = Json::object();
    rebuilt[key] = std::move(value);
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != key)
            rebuilt[it.key()] = std::move(it.value());
    object = std::move(rebuilt);
}

bool isEmptyText(const Json* value)
{
    return !value || value->is_null() || (value->is_string() && value->get<std::string>().empty());
}

// With an IP address in place of the host name, the TLS name and the ws Host would otherwise
// become the IP address.
void keepHostName(Json& outbound, const QString& hostName)
{
    auto stream = outbound.find("streamSettings");
    if (stream == outbound.end() || !stream->is_object())
        return;
    Json& st = *stream;
    const Json* security = json::member(st, "security");
    const std::string kind = security && security->is_string() ? security->get<std::string>() : std::string();
    if (kind == "tls") {
        auto tls = st.find("tlsSettings");
        if (tls == st.end() || !tls->is_object())
            insertAfter(st, "security", "tlsSettings", Json {{"serverName", utf8(hostName)}});
        else if (isEmptyText(json::member(*tls, "serverName")))
            putFirst(*tls, "serverName", utf8(hostName));
    } else if (kind == "reality") {
        auto reality = st.find("realitySettings");
        if (reality != st.end() && reality->is_object() && isEmptyText(json::member(*reality, "serverName")))
            putFirst(*reality, "serverName", utf8(hostName));
    }
    auto ws = st.find("wsSettings");
    if (ws != st.end() && ws->is_object()) {
        Json& headers = (*ws)["headers"];
        if (!headers.is_object())
            headers = Json::object();
        if (isEmptyText(json::member(headers, "Host")))
            headers["Host"] = utf8(hostName);
    }
}
} // namespace

Json XrayDocument::buildProxyOutbound(const ServerNode& node, const std::optional<QString>& address)
{
    Json outbound = node.toV2rayConfig();
    outbound["tag"] = "proxy";
    const QString target = address.value_or(node.server());
    if (auto settings = outbound.find("settings"); settings != outbound.end() && settings->is_object()) {
        for (const char* list : {"vnext", "servers"}) {
            auto entries = settings->find(list);
            if (entries == settings->end() || !entries->is_array())
                continue;
            for (Json& entry : *entries)
                if (entry.is_object())
                    entry["address"] = utf8(target);
        }
    }
    const QString hostName = node.server().trimmed();
    if (address && *address != hostName && !hostName.isEmpty())
        keepHostName(outbound, hostName);
    return outbound;
}

Json XrayDocument::buildXrayConfig(int socksPort, int httpPort, const Json& dns, const Json& routing,
    const Json& accessLog, const ServerNode& node, const std::optional<QString>& address)
{
    const Json sniffing = {{"enabled", true}, {"destOverride", Json::array({"http", "tls"})}, {"routeOnly", false}};

    Json socks = Json::object();
    socks["tag"] = "socks";
    socks["port"] = socksPort;
    socks["listen"] = "127.0.0.1";
    socks["protocol"] = "socks";
    socks["settings"] = {{"auth", "noauth"}, {"udp", true}};
    socks["sniffing"] = sniffing;

    Json http = Json::object();
    http["tag"] = "http";
    http["port"] = httpPort;
    http["listen"] = "127.0.0.1";
    http["protocol"] = "http";
    http["sniffing"] = sniffing;

    Json outbounds = Json::array();
    outbounds.push_back(buildProxyOutbound(node, address));
    outbounds.push_back({{"protocol", "freedom"}, {"tag", "direct"}, {"settings", {{"domainStrategy", "UseIP"}}}});
    outbounds.push_back({{"protocol", "blackhole"}, {"tag", "block"}});
    outbounds.push_back({{"protocol", "dns"}, {"tag", "dns-out"}});

    Json document = Json::object();
    document["log"] = {{"loglevel", "warning"}, {"access", accessLog}};
    document["dns"] = dns;
    document["inbounds"] = Json::array({std::move(socks), std::move(http)});
    document["outbounds"] = std::move(outbounds);
    document["routing"] = routing;
    return document;
}

Json XrayDocument::accessLogValue()
{
    const QDir support(Folders::appSupport());
    if (QFileInfo::exists(support.filePath(QStringLiteral("routing-debug.flag"))))
        return utf8(QDir::toNativeSeparators(support.filePath(QStringLiteral("bin/xray-access.log"))));
    return "none";
}

QString XrayDocument::configPath()
{
    return QDir(Folders::appSupport()).filePath(QStringLiteral("bin/config.json"));
}

void XrayDocument::write(const Json& document, const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!Folders::ensure(folder))
        throw PlainException(QStringLiteral("Cannot create folder ") + QDir::toNativeSeparators(folder));
    // The document holds the node's credentials.
    AtomicFile::saveOrThrow(path, json::dumpBytes(document), AtomicFile::ownerOnly);
}
