#pragma once

#include "platform/cpu_time_sampler.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class MotionPolicy;

// Samples the process's own CPU time every 10 s. When three samples within 60 s each used more
// than 25 % of the whole machine while motion effects are on, highCpu becomes true, which the
// CpuWatchdogBanner turns into an offer to switch the effects off. Once the user answered
// (dismiss), it stays quiet for the rest of the process.
class CpuWatchdog final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool highCpu READ highCpu NOTIFY highCpuChanged)

public:
    static constexpr std::chrono::milliseconds sampleInterval {10000};
    static constexpr std::chrono::milliseconds hitWindow {60000};
    static constexpr double thresholdPercent = 25.0;
    static constexpr int hitsNeeded = 3;

    using SamplerFactory = std::function<std::unique_ptr<CpuTimeSampler>()>;
    // Milliseconds of a monotonic clock.
    using ElapsedSource = std::function<qint64()>;

    // processors 0 means the machine's count.
    explicit CpuWatchdog(MotionPolicy& policy, SamplerFactory samplers = &CpuTimeSampler::createSystem,
        int processors = 0, ElapsedSource elapsed = {}, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(CpuWatchdog)

    static CpuWatchdog& instance();

    bool highCpu() const { return highCpu_; }
    bool isStarted() const { return started_; }
    bool isAvailable() const { return sampler_ != nullptr; }
    bool isDismissed() const { return dismissed_; }
    int processors() const { return processors_; }

    // Starts sampling once; a sampler that cannot be made switches the watchdog off for good
    // with one "[CpuWatchdog] unavailable: " line.
    void start();
    // The user answered the banner: hide it, and sample nothing from now on.
    void dismiss();

    // One sample; the timer calls this, tests call it directly.
    void sample();

signals:
    void highCpuChanged(bool high);

private:
    qint64 nowMs() const;

    MotionPolicy& policy_;
    SamplerFactory samplers_;
    std::unique_ptr<CpuTimeSampler> sampler_;
    int processors_;
    ElapsedSource elapsed_;
    QElapsedTimer clock_;
    QTimer timer_;
    bool started_ = false;
    bool dismissed_ = false;
    bool highCpu_ = false;
    std::optional<qint64> lastCpu_;
    qint64 lastWall_ = 0;
    QList<qint64> hits_;
};
