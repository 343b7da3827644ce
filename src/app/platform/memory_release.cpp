#include "platform/memory_release.h"

#include <QCoreApplication>
#include <QTimer>

namespace platform {

void releaseUnusedMemorySoon()
{
    // Only the last request of a burst runs; the UI thread alone asks.
    static quint64 latest = 0;
    const quint64 request = ++latest;
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(1000, Qt::CoarseTimer, QCoreApplication::instance(), [request] {
        if (request == latest)
            releaseUnusedMemory();
    });
}

} // namespace platform
