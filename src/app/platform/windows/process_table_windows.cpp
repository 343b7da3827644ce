#include "platform/process_table.h"

std::unique_ptr<ProcessTable> ProcessTable::createSystem(ProcessRunner& runner)
{
    return std::make_unique<CommandProcessTable>(runner);
}
