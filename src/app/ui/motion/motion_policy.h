#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>

// Decides whether decorative loops may run: only while the user's motion-effects switch is on, the
// window is active (on screen, not minimised) and focused, and there was pointer input in the
// last 30 s. Its inputs are plain setters: the window activity and focus come from whoever
// watches the window, pointer input from an application-wide listener (PointerActivityFilter).
//
// One process-wide instance drives the application (instance()); tests build their own.
class MotionPolicy final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool effectsEnabled READ effectsEnabled NOTIFY effectsEnabledChanged)
    Q_PROPERTY(bool loopsAllowed READ loopsAllowed NOTIFY loopsAllowedChanged)

public:
    static constexpr const char* preferenceKey = "motion_effects_enabled";
    static constexpr std::chrono::milliseconds idleLimit {30000};

    explicit MotionPolicy(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(MotionPolicy)

    static MotionPolicy& instance();

    // The user's switch (stored as "motion_effects_enabled"; missing means on).
    bool effectsEnabled() const { return effectsEnabled_; }
    // Decorative loops may run now.
    bool loopsAllowed() const { return loopsAllowed_; }

    bool windowActive() const { return windowActive_; }
    bool focused() const { return focused_; }
    bool idle() const { return idle_; }

    // Reads the stored switch (an unreadable value leaves the effects on), then counts as input.
    void load();
    // Sets the switch at once, then stores it; a failed write keeps it for this run only.
    void setEffectsEnabled(bool enabled);
    // Pointer input (press, move, hover, wheel): restarts the 30 s idle timer.
    void noteInput();
    // The window gained or lost the input focus; gaining it counts as input.
    void setFocused(bool focused);
    // The window became active (shown, not minimised) or inactive (hidden, minimised).
    void setWindowActive(bool active);

    // Tests: whether the idle timer is armed, and firing it without waiting.
    bool idleTimerArmed() const { return idleTimer_.isActive(); }
    void expireIdleTimerForTesting();

signals:
    void effectsEnabledChanged(bool enabled);
    void loopsAllowedChanged(bool allowed);

private:
    void recompute();
    void becomeIdle();

    bool effectsEnabled_ = true;
    bool loopsAllowed_ = true;
    bool windowActive_ = true;
    // Start-up shows and focuses the window, so the first state is focused.
    bool focused_ = true;
    bool idle_ = false;
    QTimer idleTimer_;
};
