#include "platform/system_proxy.h"

#include "core/service_slot.h"

#include "platform/process_runner.h"

SystemProxy& SystemProxy::instance()
{
    return ServiceSlot<SystemProxy>::get("SystemProxy");
}
