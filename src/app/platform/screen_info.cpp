#include "platform/screen_info.h"

#include "core/service_slot.h"

namespace {
// Stands in while no host has handed over its screens: no known area, no scaling.
class NoScreenInfo final : public ScreenInfo {
public:
    QRect availableGeometry() const override { return {}; }
    qreal scaleFactor() const override { return 1.0; }
};

} // namespace

ScreenInfo& ScreenInfo::instance()
{
    return ServiceSlot<ScreenInfo>::get("ScreenInfo");
}

std::unique_ptr<ScreenInfo> ScreenInfo::createStandIn()
{
    return std::make_unique<NoScreenInfo>();
}
