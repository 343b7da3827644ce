#include "engine/service_seams.h"

#include "core/async.h"
#include "engine/connection_log.h"

namespace service_seams {

QCoro::Task<> sleep(const Sleep& injected, std::chrono::milliseconds duration)
{
    if (injected) {
        auto wait = injected(duration);
        co_await std::move(wait);
    } else {
        auto wait = async::delay(duration);
        co_await std::move(wait);
    }
}

QCoro::Task<> logError(const LogError& injected, QString text)
{
    if (injected) {
        injected(text);
        co_return;
    }
    auto write = logConnectError(std::move(text));
    co_await std::move(write);
}

} // namespace service_seams
