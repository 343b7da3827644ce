#include "panel/channel_service.h"

#include "core/async.h"
#include "core/log.h"
#include "panel/v2board_api.h"

QCoro::Task<> ChannelService::markIfNeeded()
{
    return markIfNeeded(limit);
}

QCoro::Task<> ChannelService::markIfNeeded(std::chrono::milliseconds timeLimit)
{
    try {
        const V2BoardApi api;
        co_await async::withTimeout(api.markChannel(), timeLimit);
    } catch (...) {
        applog::line(u"[Channel]", QStringLiteral("mark skipped: ") + failureLogText(std::current_exception()));
    }
}
