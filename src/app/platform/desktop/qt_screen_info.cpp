#include "platform/desktop/qt_screen_info.h"

#include <QGuiApplication>
#include <QScreen>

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
