#include "panel/tv_login_link_service.h"

TvLoginLinkService& TvLoginLinkService::instance()
{
    static TvLoginLinkService service;
    return service;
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
