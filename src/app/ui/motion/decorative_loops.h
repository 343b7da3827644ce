#pragma once

#include "ui/motion/loop_controller.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class MotionPolicy;

// The one driver of every looping decoration: a 56 ms timer (about 18 updates a second) that
// advances each registered LoopController by the real time passed, either wrapping from 1 to 0
// or bouncing between 0 and 1. The timer exists only while the motion policy allows loops and at
// least one controller is registered, so a still window costs no CPU.
//
// A view registers its controller when it is created and unregisters it when it goes; it never
// starts the controller itself. A controller that is destroyed is dropped by itself.
class DecorativeLoops final : public QObject {
    Q_OBJECT

public:
    static constexpr int tickMs = 56;
    static constexpr int maxStepMs = 500;
    static constexpr int defaultPeriodMs = 2000;

    // Milliseconds of a monotonic clock; tests pass their own.
    using ElapsedSource = std::function<qint64()>;

    explicit DecorativeLoops(MotionPolicy& policy, ElapsedSource elapsed = {}, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(DecorativeLoops)

    // The driver of the application, under MotionPolicy::instance().
    static DecorativeLoops& instance();

    // Does nothing for a controller already registered.
    void registerLoop(LoopController* controller, bool reverse = false);
    void unregisterLoop(LoopController* controller);

    bool isRegistered(const LoopController* controller) const;
    int count() const { return int(loops_.size()); }
    // The driver's timer exists.
    bool isRunning() const { return timer_ != nullptr; }
    // Ticks since this driver was made.
    quint64 tickCount() const { return ticks_; }

    // One step of the driver; its timer calls this, tests call it directly.
    void tick();

signals:
    void runningChanged(bool running);

private:
    struct Loop {
        QPointer<LoopController> controller;
        bool reverse = false;
        int periodMs = defaultPeriodMs;
        double direction = 1.0;
    };

    void sync();
    qint64 nowMs() const;

    MotionPolicy& policy_;
    ElapsedSource elapsed_;
    QElapsedTimer clock_;
    QList<Loop> loops_;
    QTimer* timer_ = nullptr;
    qint64 lastMs_ = 0;
    quint64 ticks_ = 0;
};
