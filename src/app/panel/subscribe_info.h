#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// The user's subscription as the panel's subscription answer gives it. Traffic in bytes, times in
// Unix seconds.
class SubscribeInfo final {
public:
    static SubscribeInfo fromJson(const Json& map);

    // Where the node list is downloaded from, in its text form as sent (a null reads "null"); none
    // when the answer has no such key.
    const std::optional<QString>& subscribeUrl() const { return subscribeUrl_; }
    // Traffic used: "u" (upload) and "d" (download).
    qint64 uploaded() const { return uploaded_; }
    qint64 downloaded() const { return downloaded_; }
    // The plan's traffic; none when the panel gives none.
    std::optional<qint64> transferEnable() const { return transferEnable_; }
    // None when the subscription never expires (or the panel gives no time); 0 when there is none.
    std::optional<qint64> expiredAt() const { return expiredAt_; }
    // The user has a plan ("plan" is an object).
    bool hasPlan() const { return hasPlan_; }
    // The plan's "name"; none when there is no plan or it has no name.
    const std::optional<QString>& planName() const { return planName_; }
    // The text of "reset_day" (the days until the traffic resets); none when missing or null.
    const std::optional<QString>& resetDay() const { return resetDay_; }

private:
    std::optional<QString> subscribeUrl_;
    qint64 uploaded_ = 0;
    qint64 downloaded_ = 0;
    std::optional<qint64> transferEnable_;
    std::optional<qint64> expiredAt_;
    bool hasPlan_ = false;
    std::optional<QString> planName_;
    std::optional<QString> resetDay_;
};
