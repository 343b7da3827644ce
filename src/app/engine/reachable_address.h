#pragma once

#include "engine/server_node.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

// The address the proxy outbound dials: for a node whose server is a host name, the first of its
// addresses (system resolver, then DNS over HTTPS) that accepts a TCP connection at the node's port.
struct ReachableAddressOptions {
    // Defaults: the system resolver and DohResolver::resolve.
    std::function<QCoro::Task<QStringList>(QString host)> systemLookup;
    std::function<QCoro::Task<std::optional<QString>>(QString host)> dohLookup;
    std::chrono::milliseconds probeTimeout {800};
    int maxProbes = 4;
};

class ReachableAddress final {
public:
    ReachableAddress() = delete;

    using Options = ReachableAddressOptions;
    using HostLookup = decltype(Options::systemLookup);
    using DohLookup = decltype(Options::dohLookup);

    // A dotted quad of one to three digits per group, or any text with ":". Such a server is used
    // as it is, without a lookup.
    static bool isIpAddress(const QString& text);

    // None when no candidate answers, when the server is an IP address, and for UDP-only protocols
    // (hysteria2, tuic, wireguard), which a TCP probe cannot reach.
    static QCoro::Task<std::optional<QString>> pickReachableIp(ServerNodePtr node, Options options = {});

    // The system resolver's addresses of the host (any family); empty when the lookup fails.
    static QCoro::Task<QStringList> systemLookup(QString host);
};
