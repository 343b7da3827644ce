#pragma once

#include "platform/screen_info.h"

// The primary screen through QScreen.
class QtScreenInfo final : public ScreenInfo {
public:
    QRect availableGeometry() const override;
    qreal scaleFactor() const override;
};
