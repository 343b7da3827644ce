#pragma once

#include <QDateTime>

// The program's wall clock. Everything that compares against "now" (cache lifetimes, once-a-day
// reminders, sync stamps) asks here, so tests can set the time.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 nowMs() const;

    // The clock the composition root was given (tests), else the system clock.
    static const Clock& current();
    static qint64 msSinceEpoch() { return current().nowMs(); }
    static QDateTime now() { return QDateTime::fromMSecsSinceEpoch(msSinceEpoch()); }
};

// A clock that stands still until moved; for tests.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 startMs = 1'700'000'000'000)
        : ms_(startMs)
    {
    }
    qint64 nowMs() const override { return ms_; }
    void set(qint64 ms) { ms_ = ms; }
    void advance(qint64 ms) { ms_ += ms; }

private:
    qint64 ms_;
};
