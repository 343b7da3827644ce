#pragma once

#include "engine/connect_outcome.h"
#include "engine/server_node.h"
#include "panel/notice.h"
#include "ui/support/shell_status.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppLifecycle;
class ClientLinksService;
class Preferences;
class RemoteConfigService;
class RoutingSyncService;
class SubscriptionService;
class TrayService;
class UnifiedVpnService;
class UserDataService;
class WindowManager;

// The main shell's logic without widgets: its start-up, the connection toggle that the connect
// button and the tray run, the connect of a chosen node, the status line, and how it follows the
// engine's status stream and keeps the tray in step. Every change emits changed(); the shell's
// widget only shows the values.
class ShellController final : public QObject {
    Q_OBJECT

public:
    struct Options {
        std::chrono::milliseconds fetchLimit {15000};
        std::chrono::milliseconds connectLimit {30000};
    };

    // What the shell reaches. Pointers, so that a task can keep a copy past the shell's end.
    struct Services {
        UnifiedVpnService* vpn;
        RoutingSyncService* routingSync;
        UserDataService* userData;
        ClientLinksService* clientLinks;
        RemoteConfigService* remoteConfig;
        Preferences* preferences;
        TrayService* tray;
        AppLifecycle* lifecycle;
        WindowManager* window;
    };
    // The ones the composition root made.
    static Services programServices();

    // What the status line says; the text is made in the interface language when asked for.
    enum class Line {
        none,
        loadingConfig,
        connectingNode,
        connectingChosen,
        connectedNode,
        connected,
        connectFailed,
        noNodes,
        failure,
        fetchTimeout,
        disconnecting,
        disconnectedByToggle,
        disconnectedByStream,
        disconnectFailed,
    };

    explicit ShellController(Services services, QObject* parent = nullptr);
    ShellController(Services services, Options options, QObject* parent = nullptr);
    // Starts a disconnect without waiting; the tray's connect items of this shell do nothing from
    // here on.
    ~ShellController() override;
    Q_DISABLE_COPY_MOVE(ShellController)

    // Starts the routing sync, follows the status stream and runs the start-up; once.
    void start();
    // Ends when the start-up has (tests wait for it).
    QCoro::Task<> started();

    QCoro::Task<> toggleConnection();
    QCoro::Task<> connectNode(ServerNodePtr node);

    ShellStatus status() const { return status_; }
    QString statusText() const;
    // After a failed connect: why it failed and what to do, in the interface language of the
    // moment; empty otherwise (and when the engine gave no reason).
    QString connectFailureMessage() const;
    Line line() const { return line_; }
    bool isBusy() const { return busy_; }
    // Connected, or a disconnect failed and the core or the proxy may still carry traffic: the
    // pages and the tray keep the connected look until a disconnect succeeds or the engine's
    // stream says otherwise.
    bool showsConnected() const { return status_ == ShellStatus::connected || disconnectStuck_; }
    bool disconnectFailed() const { return disconnectStuck_; }
    // The connection lives on for the pages while the toggle's disconnect runs and after it
    // failed: its counter and exit address stay until a disconnect succeeds or the stream says so.
    bool holdsSession() const { return disconnectStuck_ || (busy_ && line_ == Line::disconnecting); }
    const std::optional<QString>& lastNodeName() const { return lastNodeName_; }
    bool initializing() const { return initializing_; }
    // The notices the start-up loaded; none when that load failed.
    const std::optional<QList<Notice>>& notices() const { return notices_; }
    // The connected state the tray was last told.
    std::optional<bool> lastTrayConnected() const { return lastTrayConnected_; }

    static constexpr const char* lastNodePreferenceKey = "last_node_name";

signals:
    void changed();
    // A connect failed; connectFailureMessage() says why.
    void connectFailed();

private:
    QCoro::Task<> initApp();
    // The start-up's steps before its two loads; a failure skips the rest.
    QCoro::Task<> beginStartUp();
    QCoro::Task<> initTray();
    QCoro::Task<> checkInitialStatus();
    QCoro::Task<> connectWithLastNode();
    QCoro::Task<> disconnectByToggle();
    QCoro::Task<> connectChosen(ServerNodePtr node);
    // Runs a connect or disconnect of the shell: none while another runs, busy until it ends
    // however it ends, and a failure it did not word itself logged and shown as the failure line.
    QCoro::Task<> whileBusy(std::function<QCoro::Task<>()> action);
    QCoro::Task<bool> storeLastNode(QString name);
    void onVpnStatusChanged(bool connected);
    void setStatus(ShellStatus status, Line line, QString node = {}, QString failure = {});
    // The status line of a failed connect; none for a connect that ran out of time.
    void showConnectFailure(std::optional<ConnectOutcome> outcome);
    // A connect's end: the node kept as the last one and shown when it connected, else why not.
    QCoro::Task<> endConnect(QString nodeName, std::optional<ConnectOutcome> outcome);
    void notify();
    void syncTrayConnection();

    Services services_;
    Options options_;
    std::shared_ptr<SubscriptionService> subscription_;
    ShellStatus status_ = ShellStatus::disconnected;
    Line line_ = Line::none;
    QString lineNode_;
    QString lineFailure_;
    // The failed connect the status line tells of; none after a time-out.
    std::optional<ConnectOutcome> connectOutcome_;
    bool busy_ = false;
    std::optional<QString> lastNodeName_;
    bool initializing_ = true;
    std::optional<QList<Notice>> notices_;
    std::optional<bool> lastTrayConnected_;
    // The toggle's disconnect failed: a core or the system proxy may still steer traffic.
    bool disconnectStuck_ = false;
    bool startedOnce_ = false;
    QMetaObject::Connection stream_;
};
