#pragma once

#include "platform/process_runner.h"

#include <QCoroTask>
#include <QStringList>

#include <memory>

// The running processes of the current user, by image name ("sing-box.exe"; the ".exe" is
// ignored where programs carry no suffix) or by where their executable lies.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    // Whether a process of that image name runs (tasklist /FI "IMAGENAME eq X" /NH); any
    // failure gives false.
    virtual QCoro::Task<bool> isImageRunning(QString imageName) = 0;

    // Force-ends every process of that image name, with its child processes when `tree` is set
    // (taskkill /F [/T] /IM X). Never throws; started is false when the command could not run,
    // and exitCode is 0 when something was ended, 128 when nothing matched.
    virtual QCoro::Task<ProcessResult> killImage(QString imageName, bool tree = false) = 0;

    // Force-ends every process with one of the names (without ".exe") whose executable lies
    // inside one of the folders; a sibling folder that merely begins with the same text does not
    // count. Throws ProcessStartError when the clean-up command cannot be started.
    virtual QCoro::Task<> killUnderFolders(QStringList processNames, QStringList folders) = 0;

    // The process-wide table, made by the composition root (main/app_root.h).
    static ProcessTable& instance();
    // The system's table: the Windows commands on Windows, /proc and signals elsewhere.
    static std::unique_ptr<ProcessTable> createSystem(ProcessRunner& runner);
};

// The process table through the Windows commands (tasklist, taskkill, powershell), run by a
// ProcessRunner. The system's table on Windows; elsewhere only tests use it, with a recording runner.
class CommandProcessTable final : public ProcessTable {
public:
    explicit CommandProcessTable(ProcessRunner& runner)
        : runner_(runner)
    {
    }
    QCoro::Task<bool> isImageRunning(QString imageName) override;
    QCoro::Task<ProcessResult> killImage(QString imageName, bool tree = false) override;
    QCoro::Task<> killUnderFolders(QStringList processNames, QStringList folders) override;

private:
    ProcessRunner& runner_;
};
