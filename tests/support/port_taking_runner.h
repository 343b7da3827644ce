#pragma once

#include "platform/process_runner.h"

#include <QTcpServer>

namespace tst {

// Runs programs for real; while `takePort` holds, it takes a core's first inbound port (read from
// the configuration file, its last argument) just before the core starts, so that the core cannot
// open it.
class PortTakingRunner : public ProcessRunner {
public:
    explicit PortTakingRunner(bool takePort = true)
        : takePort(takePort)
    {
    }

    bool takePort;

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, RunOptions options) override;
    QCoro::Task<std::unique_ptr<ChildProcess>> start(
        QString program, QStringList arguments, RunOptions options) override;

private:
    QProcessRunner inner_;
    QTcpServer taken_;
};

} // namespace tst
