#pragma once

#include <QByteArray>

namespace tst {

// The process's time zone (TZ) set for as long as this lives; the one before, or none, is put
// back when it goes, also when a check fails and leaves the test early.
class TimeZoneOverride {
public:
    explicit TimeZoneOverride(const QByteArray& zone);
    ~TimeZoneOverride();
    Q_DISABLE_COPY_MOVE(TimeZoneOverride)

private:
    static void use(const QByteArray& zone, bool present);

    QByteArray saved_;
    bool wasSet_;
};

} // namespace tst
