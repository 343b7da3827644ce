#include "routing/routing_build_config.h"

#include "core/build_settings.h"

namespace {
QStringList addressList(const QString& setting)
{
    QStringList out;
    for (const QString& part : setting.split(u',', Qt::SkipEmptyParts))
        out << part.trimmed();
    return out;
}

const RoutingBuildConfig* replaced = nullptr;
} // namespace

RoutingBuildConfig RoutingBuildConfig::builtIn()
{
    return {buildsettings::serviceDomain, buildsettings::panelOriginIp, addressList(buildsettings::domesticDnsIps),
        addressList(buildsettings::foreignDnsIps)};
}

const RoutingBuildConfig& RoutingBuildConfig::current()
{
    static const RoutingBuildConfig defaults = builtIn();
    return replaced ? *replaced : defaults;
}

void RoutingBuildConfig::setCurrent(const RoutingBuildConfig* config)
{
    replaced = config;
}
