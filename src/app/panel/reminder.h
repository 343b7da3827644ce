#pragma once

#include <QtGlobal>

// A traffic or expiry reminder that is due: what the reminder dialog shows.
struct Reminder {
    enum class Kind {
        TrafficExhausted, // value unused
        TrafficHigh, // value: percent used
        PlanExpired, // value unused
        PlanExpiring, // value: days left
    };
    Kind kind = Kind::TrafficExhausted;
    qint64 value = 0;
};
