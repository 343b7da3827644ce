#include "platform/reg_system_proxy.h"

#include "core/errors.h"
#include "platform/process_runner.h"
#include "platform/system_proxy_commands.h"

QCoro::Task<> RegSystemProxy::setProxy(bool on, int httpPort)
{
    const QStringList lines = on ? wincmd::systemProxyOn(httpPort) : wincmd::systemProxyOff();
    for (const QString& line : lines) {
        const ProcessResult result = co_await runner_.runCommandLine(line);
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

QCoro::Task<std::optional<SystemProxy::Values>> RegSystemProxy::currentValues()
{
    Values values;
    for (const bool enable : {true, false}) {
        const QString name = enable ? QStringLiteral("ProxyEnable") : QStringLiteral("ProxyServer");
        const ProcessResult result = co_await runner_.runCommandLine(wincmd::internetSettingsQuery(name));
        if (!result.started || result.crashed)
            co_return std::nullopt;
        // reg exits with 1 for a value that is not there: the system's default then.
        const std::optional<QString> data
            = result.exitCode == 0 ? wincmd::regQueryData(result.standardOutput, name) : std::nullopt;
        if (result.exitCode == 0 && !data)
            co_return std::nullopt;
        if (enable)
            values.enabled = data && wincmd::regDwordValue(*data) == 1;
        else
            values.server = data.value_or(QString());
    }
    co_return values;
}
