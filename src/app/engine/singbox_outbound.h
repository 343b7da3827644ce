#pragma once

#include "core/json.h"
#include "engine/server_node.h"

// The sing-box outbound of a node, the first outbound of the TUN document (tag "proxy").
class SingboxOutbound final {
public:
    SingboxOutbound() = delete;

    // Chosen by the node's type in lower case; an unknown type gives a minimal VLESS outbound.
    // Throws UnusableNodeError for a WireGuard node without a peer public key.
    static Json build(const ServerNode& node);

    // The ws, gRPC or HTTP transport named by "net", "network" or "type" of the parameter map;
    // null for plain TCP. `network` is the node's own transport, taken before "type".
    static Json buildTransport(const Json& extra, const std::optional<QString>& network = std::nullopt);
};
