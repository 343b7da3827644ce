#include "ui/motion/decorative_loops.h"

#include "core/service_slot.h"

#include "ui/motion/motion_policy.h"

#include <algorithm>
#include <cmath>

DecorativeLoops::DecorativeLoops(MotionPolicy& policy, ElapsedSource elapsed, QObject* parent)
    : QObject(parent)
    , policy_(policy)
    , elapsed_(std::move(elapsed))
{
    clock_.start();
    connect(&policy_, &MotionPolicy::loopsAllowedChanged, this, &DecorativeLoops::sync);
}

DecorativeLoops& DecorativeLoops::instance()
{
    return ServiceSlot<DecorativeLoops>::get("DecorativeLoops");
}

qint64 DecorativeLoops::nowMs() const
{
    return elapsed_ ? elapsed_() : clock_.elapsed();
}

void DecorativeLoops::registerLoop(LoopController* controller, bool reverse)
{
    if (!controller || isRegistered(controller))
        return;
    Loop loop;
    loop.controller = controller;
    loop.reverse = reverse;
    if (const auto d = controller->duration())
        loop.periodMs = int(d->count());
    loops_.append(loop);
    // A controller deleted without unregistering must not keep the driver running.
    connect(controller, &QObject::destroyed, this, [this] {
        loops_.removeIf([](const Loop& l) { return l.controller.isNull(); });
        sync();
    });
    sync();
}

void DecorativeLoops::unregisterLoop(LoopController* controller)
{
    if (!controller)
        return;
    disconnect(controller, &QObject::destroyed, this, nullptr);
    loops_.removeIf([controller](const Loop& l) { return l.controller == controller || l.controller.isNull(); });
    sync();
}

bool DecorativeLoops::isRegistered(const LoopController* controller) const
{
    for (const Loop& l : loops_)
        if (l.controller == controller)
            return true;
    return false;
}

void DecorativeLoops::sync()
{
    const bool run = policy_.loopsAllowed() && !loops_.isEmpty();
    if (run && !timer_) {
        lastMs_ = nowMs();
        timer_ = new QTimer(this);
        timer_->setTimerType(Qt::PreciseTimer);
        timer_->setInterval(tickMs);
        connect(timer_, &QTimer::timeout, this, &DecorativeLoops::tick);
        timer_->start();
        emit runningChanged(true);
    } else if (!run && timer_) {
        timer_->stop();
        timer_->deleteLater();
        timer_ = nullptr;
        emit runningChanged(false);
    }
}

void DecorativeLoops::tick()
{
    ++ticks_;
    const qint64 now = nowMs();
    const qint64 dt = std::clamp<qint64>(now - lastMs_, 0, maxStepMs);
    lastMs_ = now;
    // A copy: views may register or unregister from their own valueChanged handlers.
    const QList<Loop> snapshot = loops_;
    for (int i = 0; i < snapshot.size(); ++i) {
        LoopController* c = snapshot[i].controller;
        const int p = snapshot[i].periodMs;
        if (!c || p <= 0)
            continue;
        double direction = snapshot[i].direction;
        double v = c->value() + direction * double(dt) / double(p);
        if (snapshot[i].reverse) {
            if (v >= 1.0) {
                direction = -1.0;
                v = 1.0 - (v - 1.0);
            } else if (v <= 0.0) {
                direction = 1.0;
                v = -v;
            }
        } else if (v >= 1.0) {
            v -= std::floor(v);
        }
        // The direction belongs to the registration, which may have moved or gone meanwhile.
        for (Loop& l : loops_)
            if (l.controller == c)
                l.direction = direction;
        c->setValue(v);
    }
}
