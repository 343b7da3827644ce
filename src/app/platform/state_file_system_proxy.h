#pragma once

#include "platform/system_proxy.h"

#include <QString>

#include <optional>

// Where the system has no per-user proxy setting that this program owns, the two values the
// Windows switch writes ("ProxyServer", "ProxyEnable") are kept in a small JSON file in the
// application-support folder, and every change is logged. Switching off keeps the server value,
// as the registry does.
class StateFileSystemProxy final : public SystemProxy {
public:
    static constexpr const char* fileName = "system-proxy.json";

    struct State {
        QString proxyServer;
        int proxyEnable = 0;
    };

    // `folder` empty means the application-support folder at each use.
    explicit StateFileSystemProxy(QString folder = {})
        : folder_(std::move(folder))
    {
    }

    QCoro::Task<> setProxy(bool on, int httpPort) override;
    // A missing file: off, no server (as the system's default).
    QCoro::Task<std::optional<Values>> currentValues() override;

    QString filePath() const;
    // None when the file is missing or unreadable.
    static std::optional<State> read(const QString& path);

private:
    QString folder_;
};
