#pragma once

#include <QtGlobal>

// A traffic or expiry reminder that is due: what the reminder dialog shows.
struct Reminder {
    enum class Kind {
        trafficExhausted, // value unused
        trafficHigh, // value: percent used
        planExpired, // value unused
        planExpiring, // value: days left
    };
    Kind kind = Kind::trafficExhausted;
    qint64 value = 0;
};
