#include "platform/elevated_supervisor.h"

#include <unistd.h>

std::unique_ptr<ElevatedSupervisor> ElevatedSupervisor::createSystem(ProcessRunner& runner)
{
    return std::make_unique<PosixSupervisor>(runner, ::geteuid() == 0);
}
