#pragma once

#include <QRect>

#include <memory>

// The screens, as far as the application needs them (placing and sizing the window).
class ScreenInfo {
public:
    virtual ~ScreenInfo() = default;
    // The primary screen's area without task bars, in logical pixels.
    virtual QRect availableGeometry() const = 0;
    // Physical pixels per logical pixel of the primary screen (1.5 on a 150 % monitor).
    virtual qreal scaleFactor() const = 0;

    // The process-wide screen information, made by the composition root (main/app_root.h).
    static ScreenInfo& instance();
    // Stands in while no host has handed one over (and in tests without one).
    static std::unique_ptr<ScreenInfo> createStandIn();
};
