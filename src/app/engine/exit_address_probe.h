#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Finds the public address under which traffic leaves: asks plain-text IP echo services, first
// through the running connection's local HTTP proxy and then, with TUN on, directly. Each attempt
// has a client of its own that is closed at once, so no connection through an old proxy port
// survives.
class ExitAddressProbe final {
public:
    struct Options {
        // Tried in this order on each route; none: ServiceEndpoints::exitEchoUrls().
        std::optional<QStringList> urls;
        std::chrono::milliseconds connectLimit {6000};
        std::chrono::milliseconds limit {8000};
    };
    // An address is at most 45 characters: a longer answer is no address and is not read on.
    static constexpr int maxBody = 1024;

    // The first address an echo gives, or none when every route and service failed. Never throws.
    static QCoro::Task<std::optional<QString>> probe(int httpPort, bool tunEnabled, Options options);
    static QCoro::Task<std::optional<QString>> probe(int httpPort, bool tunEnabled);

    // The body as strict UTF-8, trimmed, when it is an IPv4 or IPv6 address.
    static std::optional<QString> addressIn(const QByteArray& body);
};
