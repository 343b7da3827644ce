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

    // The process-wide screen information: the host's, else the primary screen's.
    static ScreenInfo& instance();
    // The caller keeps ownership; null restores the primary screen's.
    static void setInstance(ScreenInfo* info);
};

// The primary screen through QScreen.
class QtScreenInfo final : public ScreenInfo {
public:
    QRect availableGeometry() const override;
    qreal scaleFactor() const override;
};
