#include "engine/v2ray_service.h"

#include "core/service_slot.h"

#include "core/async.h"
#include "core/completion.h"
#include "core/errors.h"
#include "core/log.h"
#include "engine/connection_log.h"
#include "engine/core_program.h"
#include "engine/port_finder.h"
#include "engine/reachable_address.h"
#include "engine/singbox_service.h"
#include "engine/tcp_connect.h"
#include "engine/xray_core_files.h"
#include "engine/xray_document.h"
#include "l10n/tr.h"
#include "platform/folders.h"
#include "platform/packaged_cores.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/process_table.h"
#include "platform/run_record.h"
#include "platform/system_proxy.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "routing/rule_compiler.h"

#include <QCoroSignal>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

using namespace std::chrono_literals;

namespace {
constexpr QStringView tag = u"[V2rayService]";
constexpr int outputTailLines = 12;

void print(const QString& message)
{
    applog::line(tag, message);
}

QString withoutLineEnd(QString text)
{
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

// True once something accepts a TCP connection on 127.0.0.1:port.
QCoro::Task<bool> portAccepts(int port)
{
    QTcpSocket socket;
    const bool ok = co_await tcp::connectWithin(&socket, QStringLiteral("127.0.0.1"), quint16(port), 1000ms);
    socket.abort();
    co_return ok;
}

// True once a SOCKS5 server on 127.0.0.1:port takes a greeting without authentication. An accepted
// connection alone could come from another program that holds the port; the core answers.
QCoro::Task<bool> socksAnswers(int port)
{
    QTcpSocket socket;
    const bool connected = co_await tcp::connectWithin(&socket, QStringLiteral("127.0.0.1"), quint16(port), 1000ms);
    if (!connected) {
        socket.abort();
        co_return false;
    }
    Completion<bool> outcome;
    QObject context;
    QObject::connect(&socket, &QTcpSocket::readyRead, &context, [&socket, outcome]() mutable {
        if (socket.bytesAvailable() < 2)
            return;
        const QByteArray answer = socket.read(2);
        outcome.complete(answer.at(0) == 0x05 && answer.at(1) == 0x00);
    });
    QObject::connect(
        &socket, &QAbstractSocket::errorOccurred, &context, [outcome]() mutable { outcome.complete(false); });
    socket.write(QByteArray("\x05\x01\x00", 3));
    const bool settled = co_await outcome.settledWithin(1000ms);
    bool ok = false;
    if (settled)
        ok = co_await outcome.wait();
    socket.abort();
    co_return ok;
}
// The core's document could not be written; carries what the write threw.
class ConfigNotWritten final : public Error {
public:
    explicit ConfigNotWritten(std::exception_ptr cause)
        : Error(failureLogText(cause))
        , cause_(std::move(cause))
    {
    }
    std::exception_ptr cause() const { return cause_; }

private:
    std::exception_ptr cause_;
};

// Whether the core's last words say that a local port it wanted was taken.
bool speaksOfTakenPort(const QStringList& output)
{
    for (const QString& line : output)
        if (line.contains(u"address already in use", Qt::CaseInsensitive)
            || line.contains(u"only one usage of each socket address", Qt::CaseInsensitive))
            return true;
    return false;
}

// A task of the service that resumes after the service was destroyed (the program or a test
// closing while a connect or a stop waits) ends here instead of touching it.
void checkAlive(const QPointer<V2rayService>& self)
{
    if (!self)
        throw PlainException(QStringLiteral("connection service closed"));
}
} // namespace

V2rayService::V2rayService(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , deps_(std::move(dependencies))
    , socksPort_(deps_.basePort)
    , httpPort_(deps_.basePort + 1)
{
    Q_ASSERT(deps_.runner && deps_.processTable && deps_.systemProxy && deps_.singbox && deps_.geoData
        && deps_.routingStore && deps_.preferences);
}

V2rayService::~V2rayService()
{
    if (xrayProcess_)
        xrayProcess_->disconnect(this);
}

V2rayService& V2rayService::instance()
{
    return ServiceSlot<V2rayService>::get("V2rayService");
}

ProcessRunner& V2rayService::runner() const
{
    return *deps_.runner;
}
ProcessTable& V2rayService::processTable() const
{
    return *deps_.processTable;
}
SystemProxy& V2rayService::systemProxy() const
{
    return *deps_.systemProxy;
}
SingboxService& V2rayService::singbox() const
{
    return *deps_.singbox;
}
GeoDataManager& V2rayService::geoData() const
{
    return *deps_.geoData;
}
RoutingStore& V2rayService::routingStore() const
{
    return *deps_.routingStore;
}
Preferences& V2rayService::preferences() const
{
    return *deps_.preferences;
}

qint64 V2rayService::xrayProcessId() const
{
    return xrayProcess_ ? xrayProcess_->processId() : 0;
}

QCoro::Task<> V2rayService::sleep(std::chrono::milliseconds duration)
{
    return async::wait(deps_.sleep, duration);
}

QCoro::Task<> V2rayService::logError(QString text)
{
    if (deps_.logConnectError)
        deps_.logConnectError(text);
    else
        co_await ::logConnectError(std::move(text));
}

QCoro::Task<std::optional<QString>> V2rayService::reachableAddress(ServerNodePtr node)
{
    if (ReachableAddress::isIpAddress(node->server()))
        co_return std::nullopt;
    if (deps_.pickReachableIp) {
        co_return co_await deps_.pickReachableIp(node);
    }
    co_return co_await ReachableAddress::pickReachableIp(node);
}

// ---- Public operations: each runs under the lock ----

QCoro::Task<ConnectOutcome> V2rayService::connect(ServerNodePtr node)
{
    const QPointer<V2rayService> self(this);
    ConnectionLock::Guard guard = co_await lock_.acquire();
    checkAlive(self);
    co_return co_await connectLocked(std::move(node));
}

QCoro::Task<bool> V2rayService::disconnect()
{
    const QPointer<V2rayService> self(this);
    ConnectionLock::Guard guard = co_await lock_.acquire();
    checkAlive(self);
    co_return co_await disconnectLocked();
}

QCoro::Task<bool> V2rayService::isConnected()
{
    co_return connected_;
}

QCoro::Task<> V2rayService::loadTunState()
{
    tunEnabled_ = preferences().getBool(QString::fromLatin1(tunPreferenceKey)).value_or(false);
    co_return;
}

bool V2rayService::storeTunFlag(bool value)
{
    if (preferences().setBool(QString::fromLatin1(tunPreferenceKey), value))
        return true;
    print(QStringLiteral("Cannot store ") + QString::fromLatin1(tunPreferenceKey));
    return false;
}

QCoro::Task<ConnectOutcome> V2rayService::setTunEnabled(bool value)
{
    const QPointer<V2rayService> self(this);
    ConnectionLock::Guard guard = co_await lock_.acquire();
    checkAlive(self);
    if (value == tunEnabled_)
        co_return ConnectOutcome::success();
    tunEnabled_ = value;
    if (!storeTunFlag(value))
        throw PlainException(l10n::tr(u"设置保存失败"));
    if (!currentNode_ || !isDesktopActive())
        co_return ConnectOutcome::success();
    const ConnectOutcome outcome = co_await connectLocked(currentNode_);
    checkAlive(self);
    if (outcome)
        co_return outcome;
    print(QStringLiteral("The new mode did not connect; back to ")
        + (value ? QStringLiteral("system proxy mode") : QStringLiteral("TUN mode")));
    tunEnabled_ = !value;
    storeTunFlag(!value);
    {
        const ConnectOutcome restored = co_await connectLocked(currentNode_);
        checkAlive(self);
        if (!restored)
            print(QStringLiteral("The mode before did not connect either"));
    }
    co_return outcome;
}

QCoro::Task<> V2rayService::applyRoutingChange()
{
    co_await reconnect();
}

QCoro::Task<> V2rayService::reconnect()
{
    // Several reconnect requests that wait at the same time share one run and its outcome.
    if (std::optional<Completion<>> pending = pendingReconnect_) {
        co_await pending->wait();
        co_return;
    }
    const QPointer<V2rayService> self(this);
    Completion<> pending;
    pendingReconnect_ = pending;
    try {
        ConnectionLock::Guard guard = co_await lock_.acquire();
        checkAlive(self);
        // From here on a new request needs a run of its own: this one may already be past the
        // point where the change counts.
        if (pendingReconnect_ && pendingReconnect_->sameAs(pending))
            pendingReconnect_.reset();
        if (currentNode_ && isDesktopActive())
            co_await connectLocked(currentNode_);
    } catch (...) {
        pending.fail(std::current_exception());
        throw;
    }
    pending.complete();
}

QCoro::Task<> V2rayService::disconnectAfterExit(quint64 generation)
{
    const QPointer<V2rayService> self(this);
    ConnectionLock::Guard guard = co_await lock_.acquire();
    checkAlive(self);
    // A connect that ran meanwhile has replaced the core; its connection stays.
    if (generation != xrayGeneration_ || !xrayProcess_ || !connected_)
        co_return;
    co_await disconnectLocked();
}

// ---- Connect and disconnect ----

QCoro::Task<ConnectOutcome> V2rayService::connectLocked(ServerNodePtr node)
{
    using Failure = ConnectOutcome::Failure;
    const QPointer<V2rayService> self(this);
    currentNode_ = node;
    {
        co_await disconnectLocked();
        checkAlive(self);
    }

    std::exception_ptr failure;
    Failure kind = Failure::failed;
    QString error;
    try {
        if (!node)
            throw PlainException(QStringLiteral("No node"));
        socksPort_ = PortFinder::findAvailablePort(deps_.basePort);
        httpPort_ = PortFinder::findAvailablePort(socksPort_ + 1);
        print(QStringLiteral("Selected ports - SOCKS: ") + QString::number(socksPort_) + QStringLiteral(", HTTP: ")
            + QString::number(httpPort_));

        ConnectOutcome result = ConnectOutcome::success();
        const bool tun = tunEnabled_;
        if (tun) {
            print(QStringLiteral("Tun mode enabled - using sing-box core"));
            co_await singbox().ensureAssets();
            checkAlive(self);
            result = co_await singbox().connectWithTun(node, httpPort_, socksPort_);
        } else {
            print(QStringLiteral("System proxy mode - using Xray core"));
            result = co_await startDesktopXray(node);
        }
        checkAlive(self);
        if (result) {
            updateDesktopStatus(true);
            co_return result;
        }
        {
            auto logged = logError(
                tun ? QStringLiteral("TUN connect returned false") : QStringLiteral("Xray connect returned false"));
            co_await std::move(logged);
        }
        co_return result;
    } catch (const ConfigNotWritten& e) {
        failure = e.cause();
        kind = Failure::configNotWritten;
        error = e.message();
    } catch (...) {
        failure = std::current_exception();
        error = failureLogText(failure);
    }
    const ConnectOutcome outcome = ConnectOutcome::failure(kind, failure);
    print(QStringLiteral("Desktop Connect Error: ") + error);
    if (!self)
        co_return outcome;
    co_await logError(QStringLiteral("Desktop connect failed: ") + error);
    if (!self)
        co_return outcome;
    co_await disconnectLocked();
    co_return outcome;
}

QCoro::Task<bool> V2rayService::disconnectLocked()
{
    // Every step runs even when one before it failed: a core that will not end must not keep the
    // system proxy on, and a proxy that cannot be switched off must not keep TUN running.
    const QPointer<V2rayService> self(this);
    bool ok = true;
    try {
        ok = co_await stopXray() && ok;
    } catch (...) {
        ok = false;
    }
    checkAlive(self);
    try {
        ok = co_await singbox().disconnect() && ok;
    } catch (...) {
        ok = false;
    }
    checkAlive(self);
    {
        ok = co_await setDesktopProxy(false) && ok;
    }
    checkAlive(self);
    // Still steering traffic: not reported as disconnected.
    if (ok)
        updateDesktopStatus(false);
    co_return ok;
}

QCoro::Task<bool> V2rayService::stopXray()
{
    std::unique_ptr<ChildProcess> child = std::move(xrayProcess_);
    if (!child)
        co_return true;
    const qint64 pid = child->processId();
    // Its exit report is no longer the current core's.
    ++xrayGeneration_;
    if (child->isRunning()) {
        const QPointer<V2rayService> self(this);
        child->kill();
        // Wait for the end, so that the ports are free and no core is left when this returns.
        if (child->isRunning())
            co_await qCoro(child.get(), &ChildProcess::finished, 3000ms);
        checkAlive(self);
    }
    if (child->isRunning()) {
        // Kept, so that the next disconnect tries again and the engine still counts as active.
        print(QStringLiteral("Xray did not end"));
        xrayProcess_ = std::move(child);
        co_return false;
    }
    runrecord::removeCore(pid);
    child.release()->deleteLater();
    co_return true;
}

bool V2rayService::isDesktopActive() const
{
    return connected_ || xrayProcess_ || singbox().running();
}

void V2rayService::updateDesktopStatus(bool value)
{
    connected_ = value;
    QMetaObject::invokeMethod(
        this, [this, value] { emit statusStream(value); }, Qt::QueuedConnection);
}

// ---- The Xray core ----

QCoro::Task<ConnectOutcome> V2rayService::startDesktopXray(ServerNodePtr node)
{
    const QPointer<V2rayService> self(this);
    // Cores left by an earlier run of this program: only those under its own folders.
    try {
        auto cleanup
            = processTable().killUnderFolders(CoreProgram::names(), {Folders::program(), Folders::appSupport()});
        co_await std::move(cleanup);
        checkAlive(self);
        co_await sleep(500ms);
    } catch (const ProcessStartError&) {
    }
    checkAlive(self);

    XrayCoreFiles::ensureDesktopAssets();
    {
        co_await geoData().ensureBundled();
        checkAlive(self);
    }

    std::optional<QString> address;
    {
        address = co_await reachableAddress(node);
        checkAlive(self);
    }

    XrayCoreFiles::Location location = XrayCoreFiles::getDesktopXrayPath();
    if (!location.path) {
        if (const std::optional<QString> packaged = PackagedCores::find()) {
            print(QStringLiteral("Using the stand-in core: ") + QDir::toNativeSeparators(*packaged));
            location = {*packaged, QFileInfo(*packaged).absolutePath()};
        }
    }
    const std::optional<CoreProgram> program
        = location.path ? CoreProgram::forExecutable(*location.path) : std::optional<CoreProgram>();
    if (!location.path || !program) {
        print(QStringLiteral("Xray executable not found"));
        co_await logError(QStringLiteral("xray.exe not found beside the app, in data\\xray-bin, or in app support"));
        co_return ConnectOutcome::failure(ConnectOutcome::Failure::coreMissing);
    }

    const QString binFolder = QDir(Folders::appSupport()).filePath(QStringLiteral("bin"));
    if (!Folders::ensure(binFolder))
        throw PlainException(QStringLiteral("Cannot create folder ") + QDir::toNativeSeparators(binFolder));
    const QString configPath = XrayDocument::configPath();
    const QString rulesDir = geoData().rulesDir();

    const Json compiled = RuleCompiler(routingStore().settings(), node->server()).xray();
    const Json* dns = json::member(compiled, "dns");
    const Json* routing = json::member(compiled, "routing");
    const Json document = XrayDocument::buildXrayConfig(socksPort_, httpPort_, dns ? *dns : Json(nullptr),
        routing ? *routing : Json(nullptr), XrayDocument::accessLogValue(), *node, address);
    try {
        XrayDocument::write(document, configPath);
    } catch (...) {
        throw ConfigNotWritten(std::current_exception());
    }

    print(QStringLiteral("Starting Xray: ") + *location.path + u' ' + program->configFlag + u' ' + configPath);
    RunOptions options;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(program->assetVariable, rulesDir);
    options.environment = environment;
    options.workingFolder = location.folder.value_or(QString());
    std::unique_ptr<ChildProcess> child;
    lastCoreStart_ = {std::chrono::steady_clock::now(), std::nullopt};
    {
        child = co_await runner().start(*location.path, program->arguments(configPath), options);
        checkAlive(self);
    }

    // Recorded, so that a start after a crash or kill of this program can end it.
    if (const std::optional<QString> mark = child->startMark())
        runrecord::addCore({child->processId(), *mark, *location.path});

    const quint64 generation = ++xrayGeneration_;
    xrayOutputTail_.clear();
    ChildProcess* started = child.get();
    xrayProcess_ = std::move(child);
    attachOutput(started, generation);

    {
        const ConnectOutcome::Failure serving = co_await waitUntilServing(started, generation);
        checkAlive(self);
        if (serving != ConnectOutcome::Failure::none) {
            co_await stopXray();
            co_return ConnectOutcome::failure(serving);
        }
        lastCoreStart_.serving = std::chrono::steady_clock::now();
    }

    if (!tunEnabled_) {
        co_await setDesktopProxy(true);
    }
    co_return ConnectOutcome::success();
}

void V2rayService::attachOutput(ChildProcess* child, quint64 generation)
{
    const auto remember = [this, generation](const QString& text) {
        if (generation != xrayGeneration_)
            return;
        for (const QString& line : text.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (!trimmed.isEmpty())
                xrayOutputTail_ << trimmed;
        }
        while (xrayOutputTail_.size() > outputTailLines)
            xrayOutputTail_.removeFirst();
    };
    QObject::connect(child, &ChildProcess::standardOutputText, this, [remember](const QString& text) {
        applog::line(u"[Xray]", withoutLineEnd(text));
        remember(text);
    });
    QObject::connect(child, &ChildProcess::standardErrorText, this, [remember](const QString& text) {
        applog::line(u"[Xray Error]", withoutLineEnd(text));
        remember(text);
    });
    const qint64 pid = child->processId();
    QObject::connect(child, &ChildProcess::finished, this, [this, generation, pid](int code, bool) {
        applog::plain(QStringLiteral("Xray exited with code ") + QString::number(code));
        runrecord::removeCore(pid);
        if (generation == xrayGeneration_)
            xrayExitCode_ = code;
        // Only the current core's end counts; the one a reconnect has just replaced does not.
        if (generation != xrayGeneration_ || !connected_)
            return;
        // Outside the child's own signal, which the disconnect ends by deleting the child.
        QTimer::singleShot(
            0, this, [this, generation] { async::fireAndForget(disconnectAfterExit(generation), tag.toString()); });
    });
}

QCoro::Task<ConnectOutcome::Failure> V2rayService::waitUntilServing(ChildProcess* child, quint64 generation)
{
    const QPointer<V2rayService> self(this);
    const QDeadlineTimer deadline(deps_.readyLimit);
    QPointer<ChildProcess> watched(child);
    while (true) {
        if (!watched || generation != xrayGeneration_ || !watched->isRunning()) {
            QString text = QStringLiteral("Xray exited before it accepted connections (code ")
                + QString::number(xrayExitCode_) + u')';
            if (!xrayOutputTail_.isEmpty())
                text += QStringLiteral(": ") + xrayOutputTail_.join(QStringLiteral(" | "));
            print(text);
            co_await logError(text);
            co_return speaksOfTakenPort(xrayOutputTail_) ? ConnectOutcome::Failure::portTaken
                                                         : ConnectOutcome::Failure::coreExited;
        }
        // Both inbounds: a core that fails to open one of them may have opened the other for a
        // moment before it exits, and the SOCKS one must answer as the core does, since the port
        // the core failed to open may be held by something else.
        const bool httpAccepts = co_await portAccepts(httpPort_);
        checkAlive(self);
        if (httpAccepts) {
            const bool socksAnswer = co_await socksAnswers(socksPort_);
            checkAlive(self);
            if (socksAnswer && watched && watched->isRunning())
                co_return ConnectOutcome::Failure::none;
        }
        if (deadline.hasExpired()) {
            QString text = QStringLiteral("Xray did not accept connections on ports ") + QString::number(socksPort_)
                + QStringLiteral(" and ") + QString::number(httpPort_) + QStringLiteral(" within ")
                + QString::number(deps_.readyLimit.count()) + QStringLiteral(" ms");
            if (!xrayOutputTail_.isEmpty())
                text += QStringLiteral(": ") + xrayOutputTail_.join(QStringLiteral(" | "));
            print(text);
            co_await logError(text);
            co_return speaksOfTakenPort(xrayOutputTail_) ? ConnectOutcome::Failure::portTaken
                                                         : ConnectOutcome::Failure::coreNotServing;
        }
        co_await async::delay(deps_.readyPoll);
        checkAlive(self);
    }
}

QCoro::Task<bool> V2rayService::setDesktopProxy(bool on)
{
    try {
        // Recorded before the switch: the next start turns off only what this program set.
        if (on)
            runrecord::setSystemProxy(QStringLiteral("127.0.0.1:") + QString::number(httpPort_));
        co_await systemProxy().setProxy(on, httpPort_);
        if (!on)
            runrecord::setSystemProxy({});
        co_return true;
    } catch (...) {
        applog::plain(QStringLiteral("Set Proxy Error: ") + failureLogText(std::current_exception()));
    }
    co_return false;
}
