#include "core/clock.h"

namespace {
const Clock systemClock;
const Clock* currentClock = &systemClock;
} // namespace

qint64 Clock::nowMs() const { return QDateTime::currentMSecsSinceEpoch(); }

const Clock& Clock::current() { return *currentClock; }

void Clock::setCurrent(const Clock* clock) { currentClock = clock ? clock : &systemClock; }
