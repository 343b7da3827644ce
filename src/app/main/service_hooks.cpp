/*
 * Forwards each hook to the singleton or widget behind it, so code that calls them needs only the
 * hooks header, not those of the engine or sign-in page.
 */
#include "main/service_hooks.h"

#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "ui/screens/signin/auth_gate.h"

namespace hooks {

void obtainConnectionFacade()
{
    (void)UnifiedVpnService::instance();
}

QCoro::Task<bool> disconnectConnection()
{
    auto run = UnifiedVpnService::instance().disconnect();
    co_return co_await std::move(run);
}

QCoro::Task<> loadTunState()
{
    auto load = V2rayService::instance().loadTunState();
    co_await std::move(load);
}

QWidget* createRootPage()
{
    return new AuthGate;
}

} // namespace hooks
