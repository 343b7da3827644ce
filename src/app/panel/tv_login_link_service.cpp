#include "panel/tv_login_link_service.h"

#include "core/service_slot.h"

TvLoginLinkService& TvLoginLinkService::instance()
{
    return ServiceSlot<TvLoginLinkService>::get("TvLoginLinkService");
}

QCoro::Task<> TvLoginLinkService::init()
{
    co_return;
}

std::optional<QString> TvLoginLinkService::take()
{
    std::optional<QString> code = std::exchange(pending_, std::nullopt);
    if (code)
        emit pendingChanged();
    return code;
}
