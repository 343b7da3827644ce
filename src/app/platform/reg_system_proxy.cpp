#include "platform/reg_system_proxy.h"

#include "core/errors.h"
#include "platform/process_runner.h"
#include "platform/system_proxy_commands.h"

QCoro::Task<> RegSystemProxy::setProxy(bool on, int httpPort)
{
    const QStringList lines = on ? wincmd::systemProxyOn(httpPort) : wincmd::systemProxyOff();
    for (const QString& line : lines) {
        auto run = runner_.runCommandLine(line);
        const ProcessResult result = co_await std::move(run);
        if (!result.started)
            throw PlainException(QStringLiteral("reg could not be started: ") + result.errorText);
        if (result.crashed || result.exitCode != 0) {
            QString text = QStringLiteral("reg exited with code ") + QString::number(result.exitCode);
            const QString detail = result.standardError.trimmed();
            if (!detail.isEmpty())
                text += QStringLiteral(": ") + detail;
            throw PlainException(text);
        }
    }
}
