#pragma once

#include "platform/cpu_time_sampler.h"

namespace tst {

// A process that uses 40 s of CPU time between any two readings: the CPU watchdog's banner shows.
class BusyCpuSampler final : public CpuTimeSampler {
public:
    qint64 cpu = 0;
    std::optional<qint64> processCpuTime() override { return cpu += 400'000'000; }
};

} // namespace tst
