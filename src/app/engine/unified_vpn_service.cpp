#include "engine/unified_vpn_service.h"

#include "core/service_slot.h"

#include "engine/v2ray_service.h"

UnifiedVpnService::UnifiedVpnService(V2rayService& engine, QObject* parent)
    : QObject(parent)
    , engine_(engine)
{
    QObject::connect(&engine_, &V2rayService::statusStream, this, &UnifiedVpnService::statusStream);
}

UnifiedVpnService& UnifiedVpnService::instance()
{
    return ServiceSlot<UnifiedVpnService>::get("UnifiedVpnService");
}

QCoro::Task<ConnectOutcome> UnifiedVpnService::connect(ServerNodePtr node)
{
    return engine_.connect(std::move(node));
}
QCoro::Task<bool> UnifiedVpnService::disconnect()
{
    return engine_.disconnect();
}
QCoro::Task<bool> UnifiedVpnService::isConnected()
{
    return engine_.isConnected();
}
