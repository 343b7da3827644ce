#pragma once

#include <QRect>

// The screens, as far as the application needs them (placing and sizing the window).
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    // The primary screen's area without task bars, in logical pixels.
    virtual QRect availableGeometry() const = 0;
    // Physical pixels per logical pixel of the primary screen (1.5 on a 150 % monitor).
    virtual qreal scaleFactor() const = 0;

    // The process-wide screen information: the host's (none known before it is handed over).
    static ScreenInfo& instance();
    // The caller keeps ownership; null restores the stand-in.
    static void setInstance(ScreenInfo* info);
};
