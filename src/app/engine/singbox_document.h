#pragma once

#include "core/json.h"
#include "engine/server_node.h"

#include <QString>

// The sing-box document of one TUN connect: a TUN inbound and two loopback inbounds, the node's
// outbound and the compiled DNS and route sections.
class SingboxDocument final {
public:
    SingboxDocument() = delete;

    // "log", "dns", "inbounds", "outbounds", "route", in this order. `compiled` is the rule
    // compiler's sing-box value ({"dns": …, "route": …}), inserted unchanged. Throws what the
    // node's outbound throws.
    static Json build(const ServerNode& node, const Json& compiled, int socksPort, int httpPort, const QString& logPath,
        const QString& interfaceName);

    // "velor_tun_" followed by 1000 + `randomBelow9000` (0 to 8999).
    static QString interfaceName(int randomBelow9000);

    // Compact UTF-8 through a temporary file and a rename, readable by the owner only (it carries
    // the node's credentials). Throws PlainException when it cannot be written.
    static void write(const Json& document, const QString& path);
};
