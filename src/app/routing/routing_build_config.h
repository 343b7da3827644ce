#pragma once

#include <QString>
#include <QStringList>

// The addresses that the compiled core sections always route the same way: the service's domain,
// the built-in panel origin's address and the two resolver lists. The defaults are build settings;
// tests and end-to-end runs put loopback addresses in their place.
struct RoutingBuildConfig {
    QString serviceDomain;
    QString panelOriginIp; // IPv4, written with "/32"
    QStringList domesticDnsIps; // four; the first serves DNS over HTTPS and plain DNS
    QStringList foreignDnsIps; // four; the first and third serve DNS over HTTPS

    // From the build settings.
    static RoutingBuildConfig builtIn();
    // What a compiler uses when it is given nothing else: the one the composition root was given
    // (tests aim it at loopback), else builtIn().
    static const RoutingBuildConfig& current();
};
