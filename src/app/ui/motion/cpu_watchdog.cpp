#include "ui/motion/cpu_watchdog.h"

#include "core/errors.h"

#include "core/log.h"
#include "core/service_slot.h"
#include "ui/motion/motion_policy.h"

#include <QThread>

CpuWatchdog::CpuWatchdog(
    MotionPolicy& policy, SamplerFactory samplers, int processors, ElapsedSource elapsed, QObject* parent)
    : QObject(parent)
    , policy_(policy)
    , samplers_(std::move(samplers))
    , processors_(processors > 0 ? processors : qMax(1, QThread::idealThreadCount()))
    , elapsed_(std::move(elapsed))
{
    clock_.start();
    timer_.setObjectName(QStringLiteral("cpu-watchdog"));
    timer_.setInterval(sampleInterval);
    timer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &CpuWatchdog::sample);
}

CpuWatchdog& CpuWatchdog::instance()
{
    return ServiceSlot<CpuWatchdog>::get("CpuWatchdog");
}

qint64 CpuWatchdog::nowMs() const
{
    return elapsed_ ? elapsed_() : clock_.elapsed();
}

void CpuWatchdog::start()
{
    if (started_)
        return;
    started_ = true;
    try {
        if (!samplers_)
            throw PlainException(QStringLiteral("no CPU time source"));
        sampler_ = samplers_();
        if (!sampler_)
            throw PlainException(QStringLiteral("no CPU time source"));
    } catch (...) {
        sampler_.reset();
        applog::line(u"[CpuWatchdog]", QStringLiteral("unavailable: ") + failureLogText(std::current_exception()));
        return;
    }
    timer_.start();
}

void CpuWatchdog::dismiss()
{
    dismissed_ = true;
    if (highCpu_) {
        highCpu_ = false;
        emit highCpuChanged(false);
    }
}

void CpuWatchdog::sample()
{
    if (!sampler_ || dismissed_ || highCpu_)
        return;
    const std::optional<qint64> cpu = sampler_->processCpuTime();
    if (!cpu)
        return;
    const qint64 now = nowMs();
    // Both in 100-nanosecond units, as the CPU counters are.
    const qint64 wall = now * 10'000;
    if (lastCpu_ && wall - lastWall_ > 0) {
        const double share = double(*cpu - *lastCpu_) / double(wall - lastWall_) / double(processors_) * 100.0;
        if (share > thresholdPercent)
            hits_.append(now);
        hits_.removeIf([now](qint64 at) { return now - at > hitWindow.count(); });
        if (hits_.size() >= hitsNeeded && policy_.effectsEnabled()) {
            highCpu_ = true;
            emit highCpuChanged(true);
        }
    }
    lastCpu_ = cpu;
    lastWall_ = wall;
}
