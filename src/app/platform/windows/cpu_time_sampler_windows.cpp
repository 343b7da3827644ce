#include "platform/cpu_time_sampler.h"

#include <windows.h>

namespace {

qint64 ticks(const FILETIME& t)
{
    return qint64((quint64(t.dwHighDateTime) << 32) | t.dwLowDateTime);
}

class ProcessTimesSampler final : public CpuTimeSampler {
public:
    std::optional<qint64> processCpuTime() override
    {
        FILETIME creation {}, exit {}, kernel {}, user {};
        if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user))
            return std::nullopt;
        return ticks(kernel) + ticks(user);
    }
};

} // namespace

std::unique_ptr<CpuTimeSampler> CpuTimeSampler::createSystem()
{
    return std::make_unique<ProcessTimesSampler>();
}
