#include "platform/state_file_system_proxy.h"

std::unique_ptr<SystemProxy> SystemProxy::createSystem(ProcessRunner&)
{
    return std::make_unique<StateFileSystemProxy>();
}
