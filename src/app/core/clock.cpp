/*
 * Reads wall-clock time in milliseconds, from the clock found in ServiceSlot or else the system
 * clock.
 */
#include "core/clock.h"

#include "core/service_slot.h"

namespace {
const Clock systemClock;
} // namespace

qint64 Clock::nowMs() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

const Clock& Clock::current()
{
    const Clock* given = ServiceSlot<const Clock>::find();
    return given ? *given : systemClock;
}
