#include "engine/singbox_document.h"

#include "core/errors.h"
#include "engine/singbox_outbound.h"
#include "platform/atomic_file.h"

#include <QDir>

namespace {
Json section(const Json& compiled, const char* key)
{
    const Json* value = json::member(compiled, key);
    return value ? *value : Json(nullptr);
}
} // namespace

Json SingboxDocument::build(const ServerNode& node, const Json& compiled, int socksPort, int httpPort,
    const QString& logPath, const QString& interfaceName)
{
    Json doc = Json::object();
    doc["log"] = Json {{"level", "info"}, {"timestamp", true}, {"output", json::toStd(logPath)}};
    doc["dns"] = section(compiled, "dns");

    Json tun = Json::object();
    tun["type"] = "tun";
    tun["tag"] = "tun-in";
    tun["interface_name"] = json::toStd(interfaceName);
    tun["address"] = Json::array({"172.18.0.1/30"});
    tun["mtu"] = 1400;
    tun["auto_route"] = true;
    tun["strict_route"] = true;
    tun["stack"] = "gvisor";
    Json socks {{"type", "socks"}, {"tag", "socks-in"}, {"listen", "127.0.0.1"}, {"listen_port", socksPort}};
    Json http {{"type", "http"}, {"tag", "http-in"}, {"listen", "127.0.0.1"}, {"listen_port", httpPort}};
    doc["inbounds"] = Json::array({std::move(tun), std::move(socks), std::move(http)});

    doc["outbounds"] = Json::array({SingboxOutbound::build(node), Json {{"type", "direct"}, {"tag", "direct"}}});
    doc["route"] = section(compiled, "route");
    return doc;
}

QString SingboxDocument::interfaceName(int randomBelow9000)
{
    return QStringLiteral("velor_tun_") + QString::number(1000 + randomBelow9000);
}

void SingboxDocument::write(const Json& document, const QString& path)
{
    // The document holds the node's credentials.
    AtomicFile::saveOrThrow(path, json::dumpBytes(document), AtomicFile::ownerOnly);
}
