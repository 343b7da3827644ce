#include "support/time_zone_override.h"

#include <QtGlobal>

#include <ctime>

namespace tst {

TimeZoneOverride::TimeZoneOverride(const QByteArray& zone)
    : saved_(qgetenv("TZ"))
    , wasSet_(qEnvironmentVariableIsSet("TZ"))
{
    use(zone, !zone.isEmpty());
}

TimeZoneOverride::~TimeZoneOverride()
{
    use(saved_, wasSet_);
}

void TimeZoneOverride::use(const QByteArray& zone, bool present)
{
    // An empty TZ is not the same as none: glibc reads it as UTC.
    if (present)
        qputenv("TZ", zone);
    else
        qunsetenv("TZ");
#ifdef Q_OS_WIN
    _tzset();
#else
    tzset();
#endif
}

} // namespace tst
