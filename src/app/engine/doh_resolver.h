#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

// DNS over HTTPS with the resolvers' JSON interface ("?name=…&type=A"), for the reachable-address
// choice. The resolvers are build settings; tests point them at a local fake.
class DohResolver final {
public:
    DohResolver() = delete;

    struct Server {
        QString name;
        QString url;
    };

    // The resolvers in the order they are tried: the list the composition root was given (tests),
    // else the built-in ones.
    static QList<Server> servers();

    // The first valid IPv4 address that a resolver gives; none when all fail. Never fails.
    static QCoro::Task<std::optional<QString>> resolve(QString host);
    // One resolver. Fails on transport errors and after `limit`.
    static QCoro::Task<std::optional<QString>> resolveWithServer(
        QString url, QString host, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Four dot-separated whole numbers from 0 to 255.
    static bool isValidIp(const QString& text);
};
