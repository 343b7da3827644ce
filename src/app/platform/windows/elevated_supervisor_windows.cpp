#include "platform/elevated_supervisor.h"

std::unique_ptr<ElevatedSupervisor> ElevatedSupervisor::createSystem(ProcessRunner& runner)
{
    return std::make_unique<PowerShellSupervisor>(runner);
}
