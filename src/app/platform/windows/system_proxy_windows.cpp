#include "platform/reg_system_proxy.h"

std::unique_ptr<SystemProxy> SystemProxy::createSystem(ProcessRunner& runner)
{
    return std::make_unique<RegSystemProxy>(runner);
}
