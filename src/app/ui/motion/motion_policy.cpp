#include "ui/motion/motion_policy.h"

#include "platform/preferences.h"

#include "core/service_slot.h"

MotionPolicy::MotionPolicy(QObject* parent)
    : QObject(parent)
{
    idleTimer_.setObjectName(QStringLiteral("motion-idle"));
    idleTimer_.setSingleShot(true);
    idleTimer_.setInterval(idleLimit);
    // The idle limit needs no precision; a coarse timer lets the system batch wake-ups.
    idleTimer_.setTimerType(Qt::VeryCoarseTimer);
    connect(&idleTimer_, &QTimer::timeout, this, &MotionPolicy::becomeIdle);
}

MotionPolicy& MotionPolicy::instance()
{
    return ServiceSlot<MotionPolicy>::get("MotionPolicy");
}

void MotionPolicy::load()
{
    bool enabled = true;
    try {
        enabled = Preferences::instance().getBool(QString::fromLatin1(preferenceKey)).value_or(true);
    } catch (...) {
        enabled = true;
    }
    if (enabled != effectsEnabled_) {
        effectsEnabled_ = enabled;
        emit effectsEnabledChanged(enabled);
    }
    recompute();
    noteInput();
}

void MotionPolicy::setEffectsEnabled(bool enabled)
{
    if (enabled != effectsEnabled_) {
        effectsEnabled_ = enabled;
        emit effectsEnabledChanged(enabled);
        recompute();
    }
    try {
        Preferences::instance().setBool(QString::fromLatin1(preferenceKey), enabled);
    } catch (...) {
        // The switch then holds for this run only.
    }
}

void MotionPolicy::noteInput()
{
    idleTimer_.stop();
    if (idle_) {
        idle_ = false;
        recompute();
    }
    idleTimer_.start();
}

void MotionPolicy::setFocused(bool focused)
{
    if (focused == focused_)
        return;
    focused_ = focused;
    if (focused)
        noteInput();
    recompute();
}

void MotionPolicy::setWindowActive(bool active)
{
    if (active == windowActive_)
        return;
    windowActive_ = active;
    recompute();
}

void MotionPolicy::expireIdleTimerForTesting()
{
    if (!idleTimer_.isActive())
        return;
    idleTimer_.stop();
    becomeIdle();
}

void MotionPolicy::becomeIdle()
{
    idle_ = true;
    recompute();
}

void MotionPolicy::recompute()
{
    const bool allowed = effectsEnabled_ && windowActive_ && focused_ && !idle_;
    if (allowed == loopsAllowed_)
        return;
    loopsAllowed_ = allowed;
    emit loopsAllowedChanged(allowed);
}
