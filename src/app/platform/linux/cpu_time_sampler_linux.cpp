#include "platform/cpu_time_sampler.h"

#include <sys/resource.h>

namespace {

class RusageSampler final : public CpuTimeSampler {
public:
    std::optional<qint64> processCpuTime() override
    {
        rusage usage {};
        if (getrusage(RUSAGE_SELF, &usage) != 0)
            return std::nullopt;
        const auto units = [](const timeval& t) { return qint64(t.tv_sec) * 10'000'000 + qint64(t.tv_usec) * 10; };
        return units(usage.ru_utime) + units(usage.ru_stime);
    }
};

} // namespace

std::unique_ptr<CpuTimeSampler> CpuTimeSampler::createSystem()
{
    return std::make_unique<RusageSampler>();
}
