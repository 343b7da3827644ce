/*
 * Fills in the services a screen was not given, and runs the engine's reconnect after a routing
 * change.
 */
#include "ui/screens/routing/routing_screen_services.h"

#include "core/call_result.h"
#include "engine/v2ray_service.h"
#include "l10n/tr.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"

RoutingScreenServices RoutingScreenServices::resolved() const
{
    RoutingScreenServices s = *this;
    if (!s.store)
        s.store = &RoutingStore::instance();
    if (!s.geoData)
        s.geoData = &GeoDataManager::instance();
    if (!s.engine)
        s.engine = &V2rayService::instance();
    return s;
}

namespace routingscreens {

QCoro::Task<> reconnect(V2rayService* engine, bool wasConnected, Notify notify)
{
    co_await settle(QString::fromUtf16(logTag), engine->applyRoutingChange());
    // Read after the reconnect has settled: connected before and not now is the drop to report,
    // while an engine that was already off stays silent.
    if (wasConnected && !engine->connected() && notify)
        notify(l10n::tr(u"连接失败"));
}

} // namespace routingscreens
