#include "platform/screen_info.h"

namespace {
// Stands in while no host has handed over its screens: no known area, no scaling.
class NoScreenInfo final : public ScreenInfo {
public:
    QRect availableGeometry() const override { return {}; }
    qreal scaleFactor() const override { return 1.0; }
};

ScreenInfo* installed = nullptr;
} // namespace

ScreenInfo& ScreenInfo::instance()
{
    static NoScreenInfo none;
    return installed ? *installed : none;
}

void ScreenInfo::setInstance(ScreenInfo* info)
{
    installed = info;
}
