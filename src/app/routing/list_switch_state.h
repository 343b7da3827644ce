#pragma once

#include "core/json.h"

#include <QString>
#include <QtGlobal>

// The synchronised state of one list switch. The direct list's switch travels as "blacklist", the
// proxy list's as "whitelist".
class ListSwitchState final {
public:
    static constexpr const char* blacklistName = "blacklist";
    static constexpr const char* whitelistName = "whitelist";

    ListSwitchState() = default;
    ListSwitchState(bool enabled, qint64 updatedAt, QString deviceId)
        : enabled_(enabled)
        , updatedAt_(updatedAt)
        , deviceId_(std::move(deviceId))
    {
    }

    bool enabled() const { return enabled_; }
    qint64 updatedAt() const { return updatedAt_; }
    const QString& deviceId() const { return deviceId_; }

    // A value that is not an object reads as on, time 0, no device; a missing or null member takes
    // the same default. Throws TypeError when a member has another type.
    static ListSwitchState fromJson(const Json& value);
    // {"enabled", "updatedAt", "deviceId"}
    Json toJson() const;

    bool operator==(const ListSwitchState&) const = default;

private:
    bool enabled_ = true;
    qint64 updatedAt_ = 0;
    QString deviceId_;
};
