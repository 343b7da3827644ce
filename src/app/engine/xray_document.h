#pragma once

#include "core/json.h"
#include "engine/server_node.h"

#include <QString>

#include <optional>

// The Xray configuration document of one connect: two loopback inbounds, the node's proxy outbound
// and the compiled DNS and routing sections.
class XrayDocument final {
public:
    XrayDocument() = delete;

    // "log", "dns", "inbounds", "outbounds", "routing", in this order. `dns` and `routing` are the
    // rule compiler's Xray sections, inserted unchanged; `accessLog` is accessLogValue().
    static Json buildXrayConfig(int socksPort, int httpPort, const Json& dns, const Json& routing,
        const Json& accessLog, const ServerNode& node, const std::optional<QString>& address);

    // The node's Xray outbound tagged "proxy", dialling `address` (the probed reachable address)
    // when one is given, else the node's server. When an address replaces the host name, the TLS
    // server name and an empty ws Host are filled with the host name, so certificate checks still
    // pass. Throws what ServerNode::toV2rayConfig throws.
    static Json buildProxyOutbound(const ServerNode& node, const std::optional<QString>& address);

    // The access-log path beside the document while "routing-debug.flag" exists in the
    // application-support folder, else "none".
    static Json accessLogValue();

    // (application support)/bin/config.json
    static QString configPath();
    // Writes the document through a temporary file and a rename, readable by the owner only.
    // Throws PlainException when it cannot be written.
    static void write(const Json& document, const QString& path = configPath());
};
