#pragma once

#include "engine/server_node.h"

#include <QCoroTask>

#include <chrono>
#include <optional>

// Measures how long a TCP connection to a node's server takes (the host lookup included). Every
// user makes its own; it keeps no state.
class LatencyTestService final {
public:
    explicit LatencyTestService(std::chrono::milliseconds limit = std::chrono::seconds(4))
        : limit_(limit)
    {
    }

    // Whole milliseconds, or none when the lookup or the connect fails or passes the limit.
    QCoro::Task<std::optional<int>> testLatency(ServerNodePtr node) const;

private:
    std::chrono::milliseconds limit_;
};
