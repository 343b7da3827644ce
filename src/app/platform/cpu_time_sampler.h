#pragma once

#include <QString>

#include <memory>
#include <optional>

// The CPU time this process has used so far (kernel plus user), for the CPU watchdog. The system
// sampler reads the operating system's counters; tests hand the watchdog a sampler of their own.
class CpuTimeSampler {
public:
    virtual ~CpuTimeSampler() = default;

    // Kernel plus user time in 100-nanosecond units; none when the reading failed this time.
    virtual std::optional<qint64> processCpuTime() = 0;

    // The sampler of this operating system (GetProcessTimes on Windows, getrusage elsewhere).
    // Throws Error when the counters cannot be read at all.
    static std::unique_ptr<CpuTimeSampler> createSystem();
};
