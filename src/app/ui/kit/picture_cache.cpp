#include "ui/kit/picture_cache.h"

#include "platform/memory_release.h"

#include <QCoreApplication>
#include <QPixmap>
#include <QPixmapCache>
#include <QTimer>
#include <QWidget>

namespace kit {

bool renewWidgetPicture(QPixmap& picture, const QWidget& widget)
{
    const qreal dpr = widget.devicePixelRatioF();
    const QSize px = (QSizeF(widget.size()) * dpr).toSize();
    if (!picture.isNull() && picture.size() == px && picture.devicePixelRatio() == dpr)
        return false;
    picture = QPixmap(px);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    return true;
}

void releaseClosedPageMemorySoon()
{
    // Only the last request of a burst runs; the UI thread alone asks.
    static quint64 latest = 0;
    const quint64 request = ++latest;
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(1000, Qt::CoarseTimer, QCoreApplication::instance(), [request] {
        if (request != latest)
            return;
        QPixmapCache::clear();
        platform::releaseUnusedMemory();
    });
}

} // namespace kit
