#pragma once

#include "core/async.h"
#include "core/completion.h"
#include "engine/connect_outcome.h"
#include "engine/connection_lock.h"
#include "engine/server_node.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ChildProcess;
class GeoDataManager;
class Preferences;
class ProcessRunner;
class ProcessTable;
class RoutingStore;
class SingboxService;
class SystemProxy;

// The services are required; an empty pause or log takes the real one.
struct V2rayServiceDependencies {
    using AddressPicker = std::function<QCoro::Task<std::optional<QString>>(ServerNodePtr)>;

    ProcessRunner* runner = nullptr;
    ProcessTable* processTable = nullptr;
    SystemProxy* systemProxy = nullptr;
    SingboxService* singbox = nullptr;
    GeoDataManager* geoData = nullptr;
    RoutingStore* routingStore = nullptr;
    Preferences* preferences = nullptr;
    // The prescribed pauses (after the stale-core clean-up).
    async::Wait sleep;
    // The address the core dials for a node whose server is a host name.
    AddressPicker pickReachableIp;
    std::function<void(const QString&)> logConnectError;
    // The SOCKS port is looked for from here upward.
    int basePort = 10808;
    // How long a started core may take until its HTTP port accepts, and how often it is tried:
    // each try is one loopback connect, and every millisecond between a core that serves and the
    // next try is a millisecond the connect is late.
    std::chrono::milliseconds readyLimit {5000};
    std::chrono::milliseconds readyPoll {1};
};

// The engine's connection state: chooses the local ports, runs the Xray core as a child process
// with the system proxy pointed at its HTTP port, or hands TUN connections to the sing-box
// service, and tells listeners through `statusStream` whether it is connected.
//
// Connects, disconnects, routing changes and TUN switches run one at a time: a request that
// arrives while another runs waits for it, and reconnect requests that pile up while they wait
// become one. So two cores never run at once and the system proxy always points at the live core.
class V2rayService final : public QObject {
    Q_OBJECT

public:
    using Dependencies = V2rayServiceDependencies;

    static constexpr const char* tunPreferenceKey = "tun_mode_enabled";

    explicit V2rayService(Dependencies dependencies, QObject* parent = nullptr);
    ~V2rayService() override;
    Q_DISABLE_COPY_MOVE(V2rayService)

    static V2rayService& instance();

    // A full restart with the node: disconnect, choose ports, start the core of the current
    // mode. Succeeds once the core serves, else says what failed; never throws.
    QCoro::Task<ConnectOutcome> connect(ServerNodePtr node);
    // Stops everything of both modes and switches the system proxy off. Every step runs even after
    // one failed; false (and no status change) while a core still runs or the proxy stayed on.
    QCoro::Task<bool> disconnect();
    QCoro::Task<bool> isConnected();

    // Reads the TUN flag from the preferences.
    QCoro::Task<> loadTunState();
    // Stores the flag and, when the engine is active, reconnects in the other mode. When that
    // reconnect fails, the flag goes back and the connection is made again in the mode before, so
    // that a mode that cannot run costs neither the setting nor the connection; the outcome is
    // the failed reconnect's (tunEnabled() and connected() then tell where the engine stands).
    // Throws when the flag cannot be stored (it is then changed in memory only).
    QCoro::Task<ConnectOutcome> setTunEnabled(bool value);
    // Reconnects the current node when the engine is active, so that new rules take effect.
    QCoro::Task<> applyRoutingChange();

    bool connected() const { return connected_; }
    int socksPort() const { return socksPort_; }
    int httpPort() const { return httpPort_; }
    bool tunEnabled() const { return tunEnabled_; }
    // The node of the last connect, kept after failures and disconnects.
    ServerNodePtr currentNode() const { return currentNode_; }
    // The running Xray core's process id; 0 when none runs.
    qint64 xrayProcessId() const;

    // When the last Xray start asked for the core and when that core was first seen serving, on
    // the steady clock; unset when that step was not reached. What a connect adds to the core's
    // own start is its time less the span between the two.
    struct CoreStartTimes {
        std::optional<std::chrono::steady_clock::time_point> spawned;
        std::optional<std::chrono::steady_clock::time_point> serving;
    };
    CoreStartTimes lastCoreStart() const { return lastCoreStart_; }

signals:
    // false at every disconnect (and so at the start of every connect), true after every
    // successful connect. Delivered from the event loop, never from inside the call.
    void statusStream(bool connected);

private:
    QCoro::Task<ConnectOutcome> connectLocked(ServerNodePtr node);
    QCoro::Task<bool> disconnectLocked();
    QCoro::Task<> reconnect();
    QCoro::Task<> disconnectAfterExit(quint64 generation);
    QCoro::Task<ConnectOutcome> startDesktopXray(ServerNodePtr node);
    // none once the core serves, else why it does not.
    QCoro::Task<ConnectOutcome::Failure> waitUntilServing(ChildProcess* child, quint64 generation);
    // False when the system proxy could not be set.
    QCoro::Task<bool> setDesktopProxy(bool on);
    // False when the core still runs afterwards.
    QCoro::Task<bool> stopXray();
    bool isDesktopActive() const;
    bool storeTunFlag(bool value);
    void updateDesktopStatus(bool value);
    void attachOutput(ChildProcess* child, quint64 generation);
    QCoro::Task<> sleep(std::chrono::milliseconds duration);
    QCoro::Task<std::optional<QString>> reachableAddress(ServerNodePtr node);
    QCoro::Task<> logError(QString text);

    ProcessRunner& runner() const;
    ProcessTable& processTable() const;
    SystemProxy& systemProxy() const;
    SingboxService& singbox() const;
    GeoDataManager& geoData() const;
    RoutingStore& routingStore() const;
    Preferences& preferences() const;

    Dependencies deps_;
    ConnectionLock lock_;
    std::optional<Completion<>> pendingReconnect_;

    std::unique_ptr<ChildProcess> xrayProcess_;
    // Counts Xray starts, so that reports of an earlier child are told apart.
    quint64 xrayGeneration_ = 0;
    QStringList xrayOutputTail_;
    int xrayExitCode_ = 0;
    bool connected_ = false;
    int socksPort_ = 10808;
    int httpPort_ = 10809;
    bool tunEnabled_ = false;
    ServerNodePtr currentNode_;
    CoreStartTimes lastCoreStart_;
};
