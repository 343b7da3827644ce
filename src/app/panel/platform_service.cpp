#include "panel/platform_service.h"

PlatformService& PlatformService::instance()
{
    static PlatformService service;
    return service;
}
