#pragma once

#include "panel/reminder.h"

#include <QCoroTask>

#include <functional>

// Reminds the user, at most once in 24 hours for each kind, that the plan's traffic is (nearly)
// used up or that the plan expires within three days or has expired. The times of the last
// reminders are the preferences "last_traffic_alert" and "last_expiry_alert" (local milliseconds
// since the epoch).
class AlertService final {
public:
    static constexpr const char* lastTrafficKey = "last_traffic_alert";
    static constexpr const char* lastExpiryKey = "last_expiry_alert";

    // Shows a due reminder and completes when it is closed: true when it was shown, false when
    // the asking page is no longer shown (ReminderDialog::presenterOver(page) on the UI side).
    using Presenter = std::function<QCoro::Task<bool>(Reminder)>;

    static AlertService& instance();

    // Shows at most one reminder through `present`, the traffic reminder first, and completes when
    // it is closed: true when one was shown. A reminder that is due while the page is no longer
    // shown counts as shown. `expiredAt` is in Unix seconds; `transferEnable` and `used` are bytes.
    QCoro::Task<bool> checkAndShowAlert(Presenter present, qint64 expiredAt, qint64 transferEnable, qint64 used);

private:
    friend class AppRoot; // makes the one process-wide object
    AlertService() = default;
    Q_DISABLE_COPY_MOVE(AlertService)
};
