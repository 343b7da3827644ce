#include "panel/alert_service.h"

#include "core/service_slot.h"

#include "core/clock.h"
#include "platform/preferences.h"

#include <QtNumeric>

#include <limits>

namespace {
constexpr qint64 msPerHour = 3'600'000;
constexpr qint64 msPerDay = 24 * msPerHour;

// At least 24 whole hours since the stored time; a time in the future (the clock was set back)
// blocks until the clock has passed it by 24 hours.
bool dayPassedSince(const char* key, qint64 now)
{
    const qint64 last = Preferences::instance().getInt(QString::fromLatin1(key)).value_or(0);
    qint64 since = 0;
    if (qSubOverflow(now, last, &since))
        return last < 0; // so far in the past that it cannot be told apart
    return since / msPerHour > 23;
}

void stamp(const char* key, qint64 now)
{
    Preferences::instance().setInt(QString::fromLatin1(key), now);
}

// (expiry - now) in whole days, truncated toward zero: 23 hours left give 0, 25 hours past give -1.
qint64 wholeDaysBetween(qint64 nowMs, qint64 expirySeconds)
{
    qint64 expiryMs = 0;
    qint64 diff = 0;
    if (qMulOverflow(expirySeconds, qint64(1000), &expiryMs) || qSubOverflow(expiryMs, nowMs, &diff)) {
        // Millions of years away either way.
        constexpr qint64 far = std::numeric_limits<qint64>::max() / msPerDay;
        return expirySeconds < 0 ? -far : far;
    }
    return diff / msPerDay;
}

// used × 100 ÷ allowance, truncated, without the rounding error of a real ratio (29/100 is 28.99…%).
qint64 percentUsed(qint64 used, qint64 transferEnable)
{
    qint64 scaled = 0;
    if (qMulOverflow(used, qint64(100), &scaled))
        return qint64(double(used) / double(transferEnable) * 100.0);
    return scaled / transferEnable;
}
} // namespace

AlertService& AlertService::instance()
{
    return ServiceSlot<AlertService>::get("AlertService");
}

QCoro::Task<bool> AlertService::checkAndShowAlert(
    Presenter present, qint64 expiredAt, qint64 transferEnable, qint64 used)
{
    const qint64 now = Clock::msSinceEpoch();
    const qint64 daysLeft = wholeDaysBetween(now, expiredAt);
    const double ratio = transferEnable >= 1 ? double(used) / double(transferEnable) : 0.0;

    if (ratio >= 0.8 && dayPassedSince(lastTrafficKey, now)) {
        stamp(lastTrafficKey, now);
        const bool exhausted = ratio >= 1.0;
        const Reminder reminder {exhausted ? Reminder::Kind::trafficExhausted : Reminder::Kind::trafficHigh,
            exhausted ? 100 : percentUsed(used, transferEnable)};
        if (present) {
            auto shown = present(reminder);
            if (co_await std::move(shown))
                co_return true;
        }
    }

    if (daysLeft <= 3 && dayPassedSince(lastExpiryKey, now)) {
        stamp(lastExpiryKey, now);
        // A plan with hours left has not expired yet: its last day reads as one day left.
        const bool expired = expiredAt <= now / 1000;
        const Reminder reminder {
            expired ? Reminder::Kind::planExpired : Reminder::Kind::planExpiring, qMax<qint64>(daysLeft, 1)};
        if (present) {
            auto shown = present(reminder);
            if (co_await std::move(shown))
                co_return true;
        }
    }
    co_return false;
}
