#include "platform/screen_info.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
ScreenInfo* installed = nullptr;
} // namespace

ScreenInfo& ScreenInfo::instance()
{
    static QtScreenInfo primary;
    return installed ? *installed : primary;
}

void ScreenInfo::setInstance(ScreenInfo* info)
{
    installed = info;
}

QRect QtScreenInfo::availableGeometry() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

qreal QtScreenInfo::scaleFactor() const
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}
