#include "platform/elevated_supervisor.h"

namespace {
ElevatedSupervisor* installed = nullptr;

ElevatedSupervisor& systemSupervisor()
{
    static std::unique_ptr<ElevatedSupervisor> supervisor = ElevatedSupervisor::createSystem(ProcessRunner::instance());
    return *supervisor;
}

QCoro::Task<ProcessResult> runCommand(ProcessRunner& runner, QString program, QStringList arguments)
{
    auto run = runner.run(std::move(program), std::move(arguments));
    co_return co_await std::move(run);
}
} // namespace

ElevatedSupervisor& ElevatedSupervisor::instance()
{
    return installed ? *installed : systemSupervisor();
}
void ElevatedSupervisor::setInstance(ElevatedSupervisor* supervisor)
{
    installed = supervisor;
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
