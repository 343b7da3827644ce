#pragma once

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

class ProcessRunner;

// The per-user system proxy that other programs follow. Only the local HTTP port is ever set:
// 127.0.0.1 and the port, no bypass list.
class SystemProxy {
public:
    virtual ~SystemProxy() = default;

    // Switches the proxy on at 127.0.0.1:<httpPort>, or off (the port is then unused). Throws an
    // Error whose text says what failed.
    virtual QCoro::Task<> setProxy(bool on, int httpPort) = 0;

    // The values the system holds now ("ProxyEnable", "ProxyServer").
    struct Values {
        bool enabled = false;
        QString server;
    };
    // None when they cannot be read.
    virtual QCoro::Task<std::optional<Values>> currentValues() = 0;

    // The process-wide proxy, made by the composition root (main/app_root.h).
    static SystemProxy& instance();
    // The system's: the Internet Settings values through `reg` on Windows, a state file in the
    // application-support folder elsewhere.
    static std::unique_ptr<SystemProxy> createSystem(ProcessRunner& runner);
};
