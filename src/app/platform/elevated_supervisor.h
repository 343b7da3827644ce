#pragma once

#include "platform/process_runner.h"
#include "platform/supervisor_scripts.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <memory>

// Runs the TUN core with elevated rights under a supervisor script that takes its orders through
// the flag files of supervisor_scripts.h. The program writes the script (script()) to a file named
// scriptFileName() and starts it with startElevated(); it never holds a handle to the supervisor.
class ElevatedSupervisor {
public:
    virtual ~ElevatedSupervisor() = default;

    // "runner.ps1" on Windows, "runner.sh" elsewhere.
    virtual QString scriptFileName() const = 0;
    // The bytes of the script file.
    virtual QByteArray script(const supervisor::Files& files) const = 0;
    // Asks for elevation and starts the written script; exit code 0 means the supervisor runs.
    // Never throws.
    virtual QCoro::Task<ProcessResult> startElevated(QString scriptPath) = 0;
    // The last resort of a stop: force-ends every process of that image name with elevated rights.
    // Never throws.
    virtual QCoro::Task<ProcessResult> killElevated(QString imageName) = 0;

    // The process-wide supervisor, made by the composition root (main/app_root.h).
    static ElevatedSupervisor& instance();
    // PowerShell with a UAC request on Windows; the POSIX shell through pkexec elsewhere.
    static std::unique_ptr<ElevatedSupervisor> createSystem(ProcessRunner& runner);
};

// runner.ps1, started through `powershell Start-Process … -Verb RunAs`. Written as UTF-8 with a
// byte-order mark: Windows PowerShell reads a script without one in the ANSI code page, which
// would garble the non-ASCII folder names. Elsewhere only tests use it, with a recording runner.
class PowerShellSupervisor final : public ElevatedSupervisor {
public:
    explicit PowerShellSupervisor(ProcessRunner& runner)
        : runner_(runner)
    {
    }
    QString scriptFileName() const override { return QStringLiteral("runner.ps1"); }
    QByteArray script(const supervisor::Files& files) const override;
    QCoro::Task<ProcessResult> startElevated(QString scriptPath) override;
    QCoro::Task<ProcessResult> killElevated(QString imageName) override;

private:
    ProcessRunner& runner_;
};

// runner.sh, run by /bin/sh, through pkexec unless the program runs as root.
class PosixSupervisor final : public ElevatedSupervisor {
public:
    PosixSupervisor(ProcessRunner& runner, bool asRoot)
        : runner_(runner)
        , asRoot_(asRoot)
    {
    }
    QString scriptFileName() const override { return QStringLiteral("runner.sh"); }
    QByteArray script(const supervisor::Files& files) const override;
    QCoro::Task<ProcessResult> startElevated(QString scriptPath) override;
    QCoro::Task<ProcessResult> killElevated(QString imageName) override;

private:
    ProcessRunner& runner_;
    bool asRoot_;
};
