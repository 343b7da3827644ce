#include "platform/elevated_supervisor.h"

#include "core/service_slot.h"

namespace {
QCoro::Task<ProcessResult> runCommand(ProcessRunner& runner, QString program, QStringList arguments)
{
    co_return co_await runner.run(std::move(program), std::move(arguments));
}
} // namespace

ElevatedSupervisor& ElevatedSupervisor::instance()
{
    return ServiceSlot<ElevatedSupervisor>::get("ElevatedSupervisor");
}

QByteArray PowerShellSupervisor::script(const supervisor::Files& files) const
{
    return QByteArrayLiteral("\xEF\xBB\xBF") + supervisor::powershellScript(files).toUtf8();
}

QCoro::Task<ProcessResult> PowerShellSupervisor::startElevated(QString scriptPath)
{
    const auto command = wincmd::elevatedScript(scriptPath);
    return runCommand(runner_, command.program, command.arguments);
}

QCoro::Task<ProcessResult> PowerShellSupervisor::killElevated(QString imageName)
{
    const auto command = wincmd::elevatedTaskkill(imageName);
    return runCommand(runner_, command.program, command.arguments);
}

QByteArray PosixSupervisor::script(const supervisor::Files& files) const
{
    return supervisor::posixScript(files).toUtf8();
}

QCoro::Task<ProcessResult> PosixSupervisor::startElevated(QString scriptPath)
{
    const auto command = posixcmd::elevatedScript(scriptPath, asRoot_);
    return runCommand(runner_, command.program, command.arguments);
}

QCoro::Task<ProcessResult> PosixSupervisor::killElevated(QString imageName)
{
    const auto command = posixcmd::elevatedKill(imageName, asRoot_);
    return runCommand(runner_, command.program, command.arguments);
}
