#pragma once

#include "core/async.h"
#include "engine/connect_outcome.h"
#include "engine/server_node.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class ElevatedSupervisor;
class GeoDataManager;
class ProcessTable;
class RoutingStore;

// The services are required; an empty pause or log takes the real one.
struct SingboxServiceDependencies {

    ProcessTable* processTable = nullptr;
    ElevatedSupervisor* supervisor = nullptr;
    GeoDataManager* geoData = nullptr;
    RoutingStore* routingStore = nullptr;
    async::Wait sleep;
    // 0 to 8999, for the interface name.
    std::function<int()> randomBelow9000;
    // The connection log.
    std::function<void(const QString&)> logConnectError;
};

// Connects a node in TUN mode: writes the sing-box document and runs sing-box under the elevated
// supervisor, which takes its orders through the flag files in the application-support folder.
// The program never holds a handle to the supervisor or the core; it knows them through the
// process table and the core's log.
class SingboxService final : public QObject {
    Q_OBJECT

public:
    using Dependencies = SingboxServiceDependencies;

    static constexpr const char* imageName = "sing-box.exe";
    static constexpr const char* configFileName = "singbox-config.json";
    static constexpr const char* logFileName = "singbox-output.log";

    explicit SingboxService(Dependencies dependencies, QObject* parent = nullptr);
    ~SingboxService() override;
    Q_DISABLE_COPY_MOVE(SingboxService)

    static SingboxService& instance();

    // Copies sing-box (and the Wintun library) into (support)/bin when the program's folders hold
    // none. Copy failures are printed, not thrown.
    QCoro::Task<> ensureAssets();
    // Never throws; a failure (which the connection log records) says what failed.
    QCoro::Task<ConnectOutcome> connectWithTun(ServerNodePtr node, int httpPort, int socksPort);
    // Stops a running sing-box through the supervisor; false only when the stop sequence fails.
    QCoro::Task<bool> disconnect();

    bool running() const { return running_; }

    // "sing-box.exe" on Windows, "sing-box" elsewhere.
    static QString coreFileName();
    // (support)/singbox-config.json, (support)/singbox-output.log, in native form.
    static QString configPath();
    static QString logPath();
    // (support)/config.stop: the supervisor ends the core and itself when it appears.
    static QString stopFlagPath();

private:
    QCoro::Task<bool> isSingboxRunning();
    std::optional<QString> getSingboxPath() const;
    QCoro::Task<bool> startWithUAC(QString corePath, QString configPath, QString logPath);
    QCoro::Task<bool> waitForWindowsSingboxStartup(QString logPath);
    QCoro::Task<> cleanupWindowsTun();
    void copyWintunIfAvailable(const QString& folder);
    QCoro::Task<> sleep(std::chrono::milliseconds duration);
    QCoro::Task<> logError(QString text);

    ProcessTable& processTable() const;
    ElevatedSupervisor& supervisor() const;
    GeoDataManager& geoData() const;
    RoutingStore& routingStore() const;

    Dependencies deps_;
    bool running_ = false;
    // Set once a supervisor was started and not yet told to stop: between two core starts the
    // supervisor runs without a core, and a stop must reach it all the same.
    bool supervisorMayRun_ = false;
};
