#include "platform/linux/proc_process_table.h"

std::unique_ptr<ProcessTable> ProcessTable::createSystem(ProcessRunner&)
{
    return std::make_unique<ProcProcessTable>();
}
