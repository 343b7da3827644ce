#include "panel/platform_service.h"

#include "core/service_slot.h"

PlatformService& PlatformService::instance()
{
    return ServiceSlot<PlatformService>::get("PlatformService");
}
