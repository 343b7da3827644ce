#include "platform/process_table.h"

#include "core/service_slot.h"

#include "platform/win_commands.h"

ProcessTable& ProcessTable::instance()
{
    return ServiceSlot<ProcessTable>::get("ProcessTable");
}

QCoro::Task<bool> CommandProcessTable::isImageRunning(QString imageName)
{
    const auto command = wincmd::tasklistImage(imageName);
    const ProcessResult result = co_await runner_.run(command.program, command.arguments);
    co_return result.started&& result.standardOutput.contains(imageName, Qt::CaseInsensitive);
}

QCoro::Task<ProcessResult> CommandProcessTable::killImage(QString imageName, bool tree)
{
    const auto command = wincmd::taskkillImage(imageName, tree);
    co_return co_await runner_.run(command.program, command.arguments);
}

QCoro::Task<> CommandProcessTable::killUnderFolders(QStringList processNames, QStringList folders)
{
    if (processNames.isEmpty())
        co_return;
    const auto command = wincmd::stopProcessesUnderFolders(processNames, folders);
    const ProcessResult result = co_await runner_.run(command.program, command.arguments);
    if (!result.started)
        throw ProcessStartError(command.program + QStringLiteral(": ") + result.errorText);
}
