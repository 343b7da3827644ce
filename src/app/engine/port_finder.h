#pragma once

#include <functional>

// Picks the local proxy ports. A port is free when a listening TCP socket can be bound on
// 127.0.0.1; it is closed again at once, since the core binds the port itself.
class PortFinder final {
public:
    PortFinder() = delete;

    using Probe = std::function<bool(int port)>;

    // The first port from `start` upward, below 65535, that the probe accepts; `start` itself
    // when none does.
    static int findAvailablePort(int start, const Probe& canBind = canBindLoopback);

    static bool canBindLoopback(int port);
};
