/*
 * Runs start-up, connects and disconnects as coroutines, and records each result as a status plus
 * a status-line kind. start() subscribes to the engine's stream and launches initApp;
 * toggleConnection and connectNode both go through whileBusy, which lets one run at a time. State
 * changes end in notify, which updates the tray and then emits changed, and texts are worded only
 * when statusText is called. Since the controller may be destroyed during a co_await, its members
 * may be touched after one only once a QPointer has been tested.
 */
#include "main/shell_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/completion.h"
#include "core/errors.h"
#include "core/log.h"
#include "engine/subscription_service.h"
#include "engine/unified_vpn_service.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "main/app_lifecycle.h"
#include "main/tray_service.h"
#include "panel/channel_service.h"
#include "panel/client_links_service.h"
#include "panel/error_text.h"
#include "panel/remote_config_service.h"
#include "panel/user_data_service.h"
#include "platform/preferences.h"
#include "platform/window_manager.h"
#include "routing/routing_sync_service.h"
#include "ui/support/connect_failure_text.h"

#include <QCoroSignal>
#include <QPointer>

namespace {

const AppLocalizations& messages()
{
    // The shell always runs inside the application's scope, so the set is never missing.
    static const AppLocalizationsZh zh;
    static const AppLocalizationsEn en;
    return LocaleController::isZh() ? static_cast<const AppLocalizations&>(zh) : en;
}

// Keeps the service alive for a fetch that outlives its time limit and the shell.
QCoro::Task<ServerNodeList> fetchHeld(std::shared_ptr<SubscriptionService> service, bool force)
{
    co_return co_await service->fetchNodes(force);
}

QCoro::Task<QList<Notice>> loadNotices(UserDataService* userData)
{
    co_return co_await userData->getNotices();
}

QCoro::Task<> discardNodes(std::shared_ptr<SubscriptionService> service)
{
    // The start-up load downloads, so that nodes the panel rotated reach the client; a failed
    // download falls back to the cached list.
    co_await fetchHeld(std::move(service), true);
}

std::optional<QString> readLastNode(const Preferences& preferences)
{
    return preferences.getString(QString::fromLatin1(ShellController::lastNodePreferenceKey));
}

QString logTag()
{
    return QStringLiteral("[RootShell]");
}

// The start-up's failures are logged without a tag.
QString initFailureLeadIn()
{
    return QStringLiteral("Initialization failed: ");
}

} // namespace

ShellController::Services ShellController::programServices()
{
    // Filled by position, so the order must follow the fields of Services.
    return {&UnifiedVpnService::instance(), &RoutingSyncService::instance(), &UserDataService::instance(),
        &ClientLinksService::instance(), &RemoteConfigService::instance(), &Preferences::instance(),
        &TrayService::instance(), &AppLifecycle::instance(), &WindowManager::instance()};
}

ShellController::ShellController(Services services, QObject* parent)
    : ShellController(services, Options {}, parent)
{
}

ShellController::ShellController(Services services, Options options, QObject* parent)
    : QObject(parent)
    , services_(services)
    , options_(options)
    , subscription_(std::make_shared<SubscriptionService>())
{
}

// The stream is cut first, so the closing disconnect cannot call back into a controller being
// destroyed. A controller that was never started leaves the connection alone.
ShellController::~ShellController()
{
    QObject::disconnect(stream_);
    if (startedOnce_)
        async::fireAndForget(services_.vpn->disconnect(), QStringLiteral("[RootShell]"));
}

void ShellController::start()
{
    if (startedOnce_)
        return;
    startedOnce_ = true;
    services_.routingSync->start();
    // Subscribed before initApp, which runs at once up to its first suspension, so a status change
    // during start-up is not missed.
    stream_ = QObject::connect(services_.vpn, &UnifiedVpnService::statusStream, this,
        [this](bool connected) { onVpnStatusChanged(connected); });
    async::fireAndForget(initApp(), QStringLiteral("[RootShell]"));
}

QCoro::Task<> ShellController::started()
{
    QPointer<ShellController> self(this);
    while (self && initializing_) {
        co_await qCoro(this, &ShellController::changed);
    }
}

QString ShellController::statusText() const
{
    const AppLocalizations& m = messages();
    switch (line_) {
    case Line::none:
        return {};
    case Line::loadingConfig:
        return m.loadingConfig();
    case Line::connectingNode:
    case Line::connectingChosen:
        return m.connecting() + u' ' + lineNode_ + QStringLiteral("...");
    case Line::connectedNode:
        return m.connected() + u' ' + lineNode_;
    case Line::connected:
        return m.connected();
    case Line::connectFailed: {
        // No outcome means the time limit passed. An outcome without a reason leaves the bare
        // failure text, with no separator.
        const QString reason
            = connectOutcome_ ? connectfailure::reason(*connectOutcome_) : connectfailure::timeoutReason();
        if (reason.isEmpty())
            return m.connectionFailed();
        return m.connectionFailed() + QStringLiteral(" · ") + reason;
    }
    case Line::noNodes:
        return m.noNodes();
    case Line::failure:
        return m.error() + QStringLiteral(": ") + lineFailure_;
    case Line::fetchTimeout:
        return m.error() + QStringLiteral(": ") + m.fetchNodesTimeout();
    case Line::disconnecting:
        return m.disconnecting();
    case Line::disconnectedByToggle:
    case Line::disconnectedByStream:
        return m.disconnected();
    case Line::disconnectFailed:
        return m.disconnectFailed();
    }
    return {};
}

QString ShellController::connectFailureMessage() const
{
    if (line_ != Line::connectFailed)
        return {};
    if (!connectOutcome_)
        return connectfailure::timeoutMessage();
    return connectfailure::message(*connectOutcome_);
}

void ShellController::showConnectFailure(std::optional<ConnectOutcome> outcome)
{
    // Stored before setStatus, whose changed() makes listeners read statusText; connectFailed
    // comes last, when connectFailureMessage finds both the line and the outcome in place.
    connectOutcome_ = std::move(outcome);
    setStatus(ShellStatus::error, Line::connectFailed);
    emit connectFailed();
}

// ---- Start-up ----

QCoro::Task<> ShellController::initApp()
{
    QPointer<ShellController> self(this);
    // settleAs turns a failure into a value, so a failed start-up still reaches the end, where
    // initializing_ is cleared and the loader gives way.
    const CallResult<void> begun = co_await settleAs(QString(), initFailureLeadIn(), beginStartUp());
    if (begun && self) {
        // Both loads side by side: they fill the caches the pages read.
        auto notices = settleAs(QString(), initFailureLeadIn(), loadNotices(services_.userData));
        // Both tasks are running before the first is awaited, as a QCoro task starts when called,
        // so their waits overlap. Each is settled by itself, so one failing does not stop the
        // other.
        auto nodes = settleAs(QString(), initFailureLeadIn(), discardNodes(subscription_));
        CallResult<QList<Notice>> loaded = co_await std::move(notices);
        if (self && loaded)
            notices_ = loaded.take();
        co_await std::move(nodes);
    }
    if (!self)
        co_return;
    initializing_ = false;
    notify();
}

QCoro::Task<> ShellController::beginStartUp()
{
    QPointer<ShellController> self(this);
    co_await initTray();
    if (!self)
        co_return;
    async::fireAndForget(services_.clientLinks->refresh(), QStringLiteral("[RootShell]"));
    async::fireAndForget(ChannelService::markIfNeeded(), QStringLiteral("[RootShell]"));
    co_await checkInitialStatus();
    if (!self)
        co_return;
    co_await services_.remoteConfig->getActiveDomain();
}

QCoro::Task<> ShellController::initTray()
{
    // Bound to this shell: once it is gone, the tray's connect items do nothing, while show and
    // quit, which need no shell, keep working.
    QPointer<ShellController> self(this);
    WindowManager* window = services_.window;
    AppLifecycle* lifecycle = services_.lifecycle;
    auto toggle = [self] {
        if (self)
            async::fireAndForget(self->toggleConnection(), QStringLiteral("[RootShell]"));
    };
    auto show = [window] {
        async::fireAndForget(
            [](WindowManager* shown) -> QCoro::Task<> {
                co_await shown->show();
                co_await shown->focus();
            }(window),
            QStringLiteral("[RootShell]"));
    };
    auto quit = [lifecycle] {
        applog::plain(QStringLiteral("[RootShell] Tray quit"));
        async::fireAndForget(lifecycle->quitApp(), QStringLiteral("[RootShell]"));
    };
    // Both connect items get the same callback, since toggleConnection picks the direction from
    // the state at the press. If init throws, setTrayReady is skipped.
    co_await services_.tray->init(show, toggle, toggle, quit, this);
    lifecycle->setTrayReady();
}

QCoro::Task<> ShellController::checkInitialStatus()
{
    QPointer<ShellController> self(this);
    const bool connected = co_await services_.vpn->isConnected();
    if (!self)
        co_return;
    if (std::optional<QString> name = readLastNode(*services_.preferences))
        lastNodeName_ = *name;
    // isConnected gives no node, so the line for an engine already connected carries no name.
    // Without a connection, notify still passes on the stored name just read.
    if (connected)
        setStatus(ShellStatus::connected, Line::connected);
    else
        notify();
}

// ---- Connection ----

QCoro::Task<> ShellController::whileBusy(std::function<QCoro::Task<>()> action)
{
    // A press during a run is dropped, not queued. No co_await stands between this test and
    // setting busy_, so two calls cannot both get through.
    if (busy_)
        co_return;
    QPointer<ShellController> self(this);
    busy_ = true;
    notify();
    const CallResult<void> done = co_await settle(logTag(), action());
    if (!self)
        co_return;
    if (const std::optional<CallFailure>& failed = done.failed())
        setStatus(ShellStatus::error, Line::failure, {}, errorText(failed->error()));
    busy_ = false;
    notify();
}

QCoro::Task<> ShellController::toggleConnection()
{
    // The direction is chosen when whileBusy runs the action. After a failed disconnect the status
    // is error with disconnectStuck_ set, so the next press tries the disconnect again; an error
    // from a failed connect leads to a new connect.
    std::function<QCoro::Task<>()> action = [this] {
        return (status_ == ShellStatus::connected || disconnectStuck_) ? disconnectByToggle() : connectWithLastNode();
    };
    co_await whileBusy(std::move(action));
}

QCoro::Task<> ShellController::disconnectByToggle()
{
    QPointer<ShellController> self(this);
    setStatus(ShellStatus::connecting, Line::disconnecting);
    const bool ok = co_await services_.vpn->disconnect();
    if (!self)
        co_return;
    // A core that still runs or a proxy left on is not shown as disconnected.
    disconnectStuck_ = !ok;
    // disconnectStuck_ is set before setStatus because notify reads it through showsConnected to
    // tell the tray.
    if (ok)
        setStatus(ShellStatus::disconnected, Line::disconnectedByToggle);
    else
        setStatus(ShellStatus::error, Line::disconnectFailed);
}

// Fetches the nodes, picks one and connects, with a separate limit on the fetch and the connect
// (15 s and 30 s by default). The failures handled here end in an error status, which stays when
// whileBusy clears busy_.
QCoro::Task<> ShellController::connectWithLastNode()
{
    QPointer<ShellController> self(this);
    disconnectStuck_ = false;
    setStatus(ShellStatus::connecting, Line::loadingConfig);
    CallResult<ServerNodeList> fetched
        = co_await settle(logTag(), async::withTimeout(fetchHeld(subscription_, false), options_.fetchLimit));
    if (!self)
        co_return;
    if (const std::optional<CallFailure> failed = fetched.failed()) {
        // A time-out is shown as "Error: Fetch nodes timeout", in the language of the moment.
        if (failed->is<TimeoutError>())
            setStatus(ShellStatus::error, Line::fetchTimeout);
        else
            setStatus(ShellStatus::error, Line::failure, {}, errorText(failed->error()));
        co_return;
    }
    const ServerNodeList nodes = fetched.take().value();
    if (nodes.isEmpty()) {
        setStatus(ShellStatus::error, Line::noNodes);
        co_return;
    }
    // The first node is the fallback. With nodes A, B, C, a stored B picks B, while a stored D or
    // none picks A; of two nodes with one name, the earlier wins.
    ServerNodePtr picked = nodes.first();
    if (const std::optional<QString> stored = readLastNode(*services_.preferences)) {
        for (const ServerNodePtr& node : nodes) {
            if (node->name() == *stored) {
                picked = node;
                break;
            }
        }
    }
    setStatus(ShellStatus::connecting, Line::connectingNode, picked->name());
    const CallResult<ConnectOutcome> connected
        = co_await settle(logTag(), async::withTimeout(services_.vpn->connect(picked), options_.connectLimit));
    if (!self)
        co_return;
    // A time-out is let through here: it becomes an empty outcome below and endConnect words it as
    // a failed connect, while any other failure ends on the failure line.
    if (const std::optional<CallFailure> failed = connected.failed(); failed && !failed->is<TimeoutError>()) {
        setStatus(ShellStatus::error, Line::failure, {}, errorText(failed->error()));
        co_return;
    }
    // None when the time limit passed first.
    const std::optional<ConnectOutcome> outcome = connected ? std::optional(*connected) : std::nullopt;
    co_await endConnect(picked->name(), outcome);
}

QCoro::Task<> ShellController::connectNode(ServerNodePtr node)
{
    if (!node)
        co_return;
    std::function<QCoro::Task<>()> action = [this, node] { return connectChosen(node); };
    co_await whileBusy(std::move(action));
}

QCoro::Task<> ShellController::connectChosen(ServerNodePtr node)
{
    QPointer<ShellController> self(this);
    UnifiedVpnService* vpn = services_.vpn;
    disconnectStuck_ = false;
    // Set before the disconnect: were the status still connected, a false from the stream would
    // put a disconnected line over this one.
    setStatus(ShellStatus::connecting, Line::connectingChosen, node->name());
    // The result is not looked at: the connect goes ahead whether the disconnect returned true or
    // false. Neither call is given a time limit here, unlike the connect in connectWithLastNode.
    co_await vpn->disconnect();
    const std::optional<ConnectOutcome> outcome = co_await vpn->connect(node);
    if (!self)
        co_return;
    co_await endConnect(node->name(), outcome);
}

QCoro::Task<> ShellController::endConnect(QString nodeName, std::optional<ConnectOutcome> outcome)
{
    if (!outcome || !outcome->ok()) {
        showConnectFailure(outcome);
        co_return;
    }
    QPointer<ShellController> self(this);
    // Only a connected node is stored, so a failed choice does not replace the one the toggle
    // looks for next time. lastNodeName_ is also set before setStatus tells the pages.
    co_await storeLastNode(nodeName);
    if (!self)
        co_return;
    setStatus(ShellStatus::connected, Line::connectedNode, nodeName);
}

QCoro::Task<bool> ShellController::storeLastNode(QString name)
{
    // A failed write is logged and the name still shows for this run, but the next start reads
    // whatever was stored before.
    const bool stored = services_.preferences->setString(QString::fromLatin1(lastNodePreferenceKey), name);
    if (!stored)
        applog::line(u"[RootShell]", QStringLiteral("cannot store ") + QString::fromLatin1(lastNodePreferenceKey));
    lastNodeName_ = name;
    co_return stored;
}

// ---- Following the engine ----

void ShellController::onVpnStatusChanged(bool connected)
{
    // The engine said where it stands: an earlier failed disconnect no longer counts.
    const bool wasStuck = disconnectStuck_;
    disconnectStuck_ = false;
    // A false changes the status only when it is connected, or at error from a failed disconnect.
    // During a connect or disconnect it leaves the line alone, and after a failed connect the
    // reason stays on show. A true while already connected keeps the line with the node's name.
    // The last branch covers a stuck flag cleared without a status change, as during a repeated
    // disconnect, so that the tray and pages hear of it.
    if (!connected && (status_ == ShellStatus::connected || (wasStuck && status_ == ShellStatus::error)))
        setStatus(ShellStatus::disconnected, Line::disconnectedByStream);
    else if (connected && status_ != ShellStatus::connected)
        setStatus(ShellStatus::connected, Line::connected);
    else if (wasStuck)
        notify();
}

void ShellController::setStatus(ShellStatus status, Line line, QString node, QString failure)
{
    status_ = status;
    line_ = line;
    lineNode_ = std::move(node);
    lineFailure_ = std::move(failure);
    notify();
}

void ShellController::notify()
{
    syncTrayConnection();
    emit changed();
}

void ShellController::syncTrayConnection()
{
    // After a failed disconnect the core or the proxy may still carry traffic: the tray says so.
    const bool connected = showsConnected();
    // Empty at first, and an empty optional equals neither true nor false, so the first call tells
    // the tray; false after false is skipped. The value is recorded before the send, without
    // waiting for it to succeed.
    if (lastTrayConnected_ == connected)
        return;
    lastTrayConnected_ = connected;
    async::fireAndForget(services_.tray->updateConnectionStatus(connected), QStringLiteral("[RootShell]"));
}
