#include "routing/routing_build_config.h"

#include "core/service_slot.h"

#include "core/build_settings.h"

namespace {
QStringList addressList(const QString& setting)
{
    QStringList out;
    for (const QString& part : setting.split(u',', Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}
} // namespace

RoutingBuildConfig RoutingBuildConfig::builtIn()
{
    return {buildsettings::serviceDomain, buildsettings::panelOriginIp, addressList(buildsettings::domesticDnsIps),
        addressList(buildsettings::foreignDnsIps)};
}

const RoutingBuildConfig& RoutingBuildConfig::current()
{
    static const RoutingBuildConfig defaults = builtIn();
    const RoutingBuildConfig* given = ServiceSlot<const RoutingBuildConfig>::find();
    return given ? *given : defaults;
}
