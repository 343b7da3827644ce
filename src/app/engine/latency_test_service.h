#pragma once

#include "engine/server_node.h"

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

namespace latency {
class ProbeThread;
}

// Measures how long a TCP connection to a node's server takes (the host lookup included). Every
// user makes its own. The connects run on a thread of the service's own, so a busy UI thread does
// not add its delays to the time measured.
class LatencyTestService final {
public:
    explicit LatencyTestService(std::chrono::milliseconds limit = std::chrono::seconds(4));
    ~LatencyTestService();
    LatencyTestService(const LatencyTestService&) = delete;
    LatencyTestService& operator=(const LatencyTestService&) = delete;

    // Whole milliseconds, or none when the lookup or the connect fails or passes the limit.
    QCoro::Task<std::optional<int>> testLatency(ServerNodePtr node) const;

private:
    std::chrono::milliseconds limit_;
    // Shared with the probes in flight, so the thread outlives a service dropped mid-probe.
    std::shared_ptr<latency::ProbeThread> thread_;
};
