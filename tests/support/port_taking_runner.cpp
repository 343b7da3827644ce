#include "support/port_taking_runner.h"

#include "core/json.h"
#include "support/test_helpers.h"

namespace tst {

QCoro::Task<ProcessResult> PortTakingRunner::run(QString program, QStringList arguments, RunOptions options)
{
    auto t = inner_.run(std::move(program), std::move(arguments), std::move(options));
    co_return co_await std::move(t);
}

QCoro::Task<std::unique_ptr<ChildProcess>> PortTakingRunner::start(
    QString program, QStringList arguments, RunOptions options)
{
    if (takePort) {
        const auto doc = json::parse(QByteArrayView(readFile(arguments.last())));
        if (doc)
            taken_.listen(QHostAddress::LocalHost, quint16((*doc)["inbounds"][0]["port"].get<int>()));
    }
    auto t = inner_.start(std::move(program), std::move(arguments), std::move(options));
    co_return co_await std::move(t);
}

} // namespace tst
