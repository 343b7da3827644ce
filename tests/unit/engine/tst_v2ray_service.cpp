// The engine service against recording fakes: every command line it runs is a Windows one
// (tasklist, taskkill, reg, powershell) recorded by the runner, and the Xray child is a fake that
// the test drives. The readiness check is real: the fake core "listens" by a loopback listener.
#include "engine/server_node.h"
#include "engine/singbox_service.h"
#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "engine/xray_document.h"
#include "platform/elevated_supervisor.h"
#include "platform/folders.h"
#include "platform/packaged_cores.h"
#include "platform/preferences.h"
#include "platform/process_table.h"
#include "platform/reg_system_proxy.h"
#include "platform/system_proxy_commands.h"
#include "platform/win_commands.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "support/local_ports.h"
#include "support/recording_process_runner.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;

namespace {

// Finishes at once, so pauses that the engine and the sing-box service take through their sleep
// callbacks cost no time.
QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

// A complete VMess node whose server is a loopback address by default. The host name test passes
// its own server, because that is the case in which the dialled address differs from the
// configured one.
ServerNodePtr vmessNode(const QString& server = QStringLiteral("127.0.0.1"))
{
    ServerNode::Fields f;
    f.name = QStringLiteral("香港 01");
    f.server = server;
    f.port = 443;
    f.type = QStringLiteral("vmess");
    f.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    f.alterId = QStringLiteral("0");
    f.network = QStringLiteral("tcp");
    return ServerNode::make(std::move(f));
}

// Only the cores a test places: the system's packaged core is not looked for.
const CoreSearchPath noPackagedCores;

// One engine over recording fakes, in temporary folders.
struct Rig {
    // Says what the next started core does: serve both ports, end with an error, find its port
    // taken, stay silent, or serve the HTTP port alone.
    enum class Core { listens, exitsAtOnce, portTaken, neverListens, onlyHttp };

    tst::TempFolders folders {{.coreSearchPath = &noPackagedCores}};
    QTemporaryDir programDir;
    // The runner is declared before the process table, the proxy and the supervisor, which are
    // built on a reference to it. Members are destroyed in reverse order, so it also outlives
    // them.
    tst::RecordingProcessRunner runner;
    CommandProcessTable table {runner};
    RegSystemProxy proxy {runner};
    PowerShellSupervisor supervisor {runner};
    std::unique_ptr<GeoDataManager> geo;
    std::unique_ptr<RoutingStore> store;
    std::unique_ptr<SingboxService> singbox;
    std::unique_ptr<V2rayService> service;
    // The lines that the engine and the sing-box service write through their log callbacks, in
    // order.
    QStringList logged;
    // Keeps the sockets of the fake cores open. A listener that is destroyed closes its port, and
    // the readiness check would then find nothing.
    std::vector<std::unique_ptr<QTcpServer>> listeners;

    Core core = Core::listens;
    bool singboxRuns = false; // what tasklist reports
    // The exit code for every reg command. Any value but zero comes with an access error text, so
    // both switching the proxy on and switching it off fail.
    int regExitCode = 0;
    int liveCoresAtStart = 0; // the most running children seen when a core was started

    // Without a core the program folder has no Xray file and a connect stops before it starts a
    // process. The ready limit is real time, so tests that wait for it to run out pass a short
    // one.
    explicit Rig(bool withCore = true, std::chrono::milliseconds readyLimit = 5000ms)
    {
        // The program and data folders both lie in the temporary folder, so the search for a core
        // beside the program finds what this rig has placed and nothing installed on the machine.
        folders.locations().program = programDir.path();
        folders.locations().data = programDir.filePath(QStringLiteral("data"));
        if (withCore)
            placeCore(QStringLiteral("xray"));

        GeoDataManager::Options options;
        // The macro must be a string literal, since it is joined with the rest of the path at
        // compile time.
        options.assetFolder = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/rules");
        geo = std::make_unique<GeoDataManager>(options);
        store = std::make_unique<RoutingStore>(&Preferences::instance());

        // The callback captures this rig, and both services get a copy of it. The rig therefore
        // has to stay at one address for its whole life.
        const auto log = [this](const QString& text) { logged << text; };
        singbox = std::make_unique<SingboxService>(SingboxService::Dependencies {
            &table, &supervisor, geo.get(), store.get(), noWait, [] { return 4321; }, log});

        // A base port of our own, so that tests running side by side do not meet.
        const int base = tst::localPort();

        V2rayService::Dependencies deps;
        deps.runner = &runner;
        deps.processTable = &table;
        deps.systemProxy = &proxy;
        deps.singbox = singbox.get();
        deps.geoData = geo.get();
        deps.routingStore = store.get();
        deps.preferences = &Preferences::instance();
        deps.sleep = noWait;
        // Replaces the probing of addresses. The answer differs from the loopback address of the
        // default node, so a document that contains it shows where its address came from.
        deps.pickReachableIp
            = [](ServerNodePtr) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("127.0.0.9"); };
        deps.logConnectError = log;
        // The engine picks its SOCKS and HTTP ports starting from here. Tests read the ports back
        // from the service and do not assume that they equal the base.
        deps.basePort = base;
        deps.readyLimit = readyLimit;
        service = std::make_unique<V2rayService>(deps);

        // The script reads the rig's fields at each call, so a test can change the core's
        // behaviour or the reg exit code between two connects.
        runner.setScript([this](const tst::RecordingProcessRunner::Call& call) { return answer(call); });
    }

    // The service must go first. The listeners and the log list are declared after it and would
    // otherwise be destroyed before it, while its log callback still refers to them.
    ~Rig() { service.reset(); }

    QString coreFolder() const { return QDir::toNativeSeparators(programDir.filePath(QStringLiteral("bin"))); }
    void placeCore(const QString& name)
    {
        // The file merely has to exist, because the recording runner does not execute it. A failed
        // write is recorded as a test failure, but the check returns from this helper only and not
        // from the calling test.
        QVERIFY(tst::writeFile(programDir.filePath(QStringLiteral("bin/") + name), "#!/bin/sh\n"));
    }

    // Answers a recorded command from the rig's current state. Commands without a rule of their
    // own, such as the script that stops leftover cores, succeed with no output.
    tst::RecordingProcessRunner::Reply answer(const tst::RecordingProcessRunner::Call& call)
    {
        if (call.program == QStringLiteral("tasklist"))
            return {tst::exited(0,
                        singboxRuns ? QStringLiteral("sing-box.exe   4242 Console   1   20,000 K")
                                    : QStringLiteral("INFO: No tasks are running which match the specified criteria.")),
                false};
        if (call.program == QStringLiteral("reg"))
            return {tst::exited(regExitCode, {}, regExitCode ? QStringLiteral("ERROR: Access is denied.") : QString()),
                false};
        // A long-running call is the start of a core. The children still alive at that moment are
        // counted before the new one runs, so a proper replacement gives 0 and an overlap gives 1
        // or more.
        if (call.longRunning) {
            int live = 0;
            for (const auto& child : runner.childHandles())
                live += child && child->isRunning();
            liveCoresAtStart = std::max(liveCoresAtStart, live);
            coreStarting(call);
        }
        // Recognises the start of the elevated script among the other PowerShell calls by its
        // beginning. From then on tasklist reports sing-box. Using value() gives an empty text
        // when an argument is missing, where at() would be out of range.
        if (call.program == QStringLiteral("powershell") && call.arguments.value(0) == QStringLiteral("-Command")
            && call.arguments.value(1).startsWith(QStringLiteral("Start-Process powershell")))
            singboxRuns = true; // the supervisor starts sing-box
        return {tst::exited(0), false};
    }

    // Plays the core that is being started. It reads the document named by the last argument, as
    // the real program would, so it serves the ports the engine wrote and not the ones a test
    // expects.
    void coreStarting(const tst::RecordingProcessRunner::Call& call)
    {
        const auto doc = json::parse(QByteArrayView(tst::readFile(call.arguments.last())));
        // The first inbound is SOCKS and the second is HTTP. The same order is checked in
        // connectInXrayMode.
        const int socks = doc ? (*doc)["inbounds"][0]["port"].get<int>() : 0;
        const int http = doc ? (*doc)["inbounds"][1]["port"].get<int>() : 0;
        switch (core) {
        case Core::listens:
            // Both ports are opened before the start returns, so the readiness check can succeed
            // on its first try.
            for (int port : {socks, http}) {
                auto server = std::make_unique<QTcpServer>();
                server->listen(QHostAddress::LocalHost, quint16(port));
                // An accepted connection is not enough on the SOCKS port; the fake also answers
                // the protocol's greeting there.
                if (port == socks)
                    tst::answerSocksGreetings(server.get());
                // Moved into the rig's list so that the listener outlives this loop pass.
                listeners.push_back(std::move(server));
            }
            break;
        case Core::onlyHttp: {
            auto server = std::make_unique<QTcpServer>();
            server->listen(QHostAddress::LocalHost, quint16(http));
            listeners.push_back(std::move(server));
            break;
        }
        case Core::exitsAtOnce:
            // The exit is delayed to the next turn of the event loop because the runner adds the
            // child after this script has returned. The last handle is then the core just started.
            QTimer::singleShot(0, [this] {
                auto* child = runner.childHandles().last().data();
                // One line goes to standard output and one to standard error. The expected log
                // text joins them with a bar, which shows that the engine collects both streams.
                child->writeOutput(QStringLiteral("Xray 1.8.4\n"));
                child->writeError(QStringLiteral("Failed to start: main: failed to load config\n"));
                child->exit(23);
            });
            break;
        case Core::portTaken:
            // The port is captured by value, since the local variable is gone when the timer
            // fires.
            QTimer::singleShot(0, [this, socks] {
                auto* child = runner.childHandles().last().data();
                // The marker %1 occurs twice and a single arg call fills in both. The exit code is
                // the same as for a core that exits at once, so the text is what tells a taken
                // port from other start failures.
                child->writeError(QStringLiteral("Failed to start: app/proxyman/inbound: failed to listen TCP on %1 > "
                                                 "listen tcp 127.0.0.1:%1: bind: address already in use\n")
                                      .arg(socks));
                child->exit(23);
            });
            break;
        // The child keeps running but opens no port, so the connect ends at the ready limit.
        case Core::neverListens:
            break;
        }
    }

    // The fake core stops serving when its child ends.
    void closeListeners() { listeners.clear(); }

    // All recorded commands in the order they were run. Tests cut this list at an earlier count to
    // see what one action added.
    QStringList commandLines() const
    {
        QStringList out;
        for (const auto& call : runner.calls())
            out << call.line();
        return out;
    }

    // Built with the same function and folders that the engine is expected to use, so the
    // comparison covers the process names and the folders without repeating the script text here.
    QString stopScriptLine() const
    {
        const auto c = wincmd::stopProcessesUnderFolders(
            {QStringLiteral("xray"), QStringLiteral("v2ray")}, {Folders::program(), Folders::appSupport()});
        return c.program + u' ' + c.arguments.join(u' ');
    }
    // The path uses forward slashes, unlike coreFolder, because the engine starts the core by its
    // Qt path but passes the working folder in native form.
    QString coreLine() const
    {
        return QDir(programDir.filePath(QStringLiteral("bin"))).filePath(QStringLiteral("xray"))
            + QStringLiteral(" run -c ") + XrayDocument::configPath();
    }
    static QString tasklist() { return QStringLiteral("tasklist /FI IMAGENAME eq sing-box.exe /NH"); }
    // The first command for switching the proxy off. Finding it among the calls shows that the
    // switch was begun.
    static QString regOff() { return asCall(wincmd::systemProxyOff().first()); }
    // A command-line text as the runner records it: split into program and arguments.
    static QString asCall(const QString& text) { return QProcess::splitCommand(text).join(u' '); }
    // Converts a list of command texts, so that a whole sequence can be appended to an expected
    // list.
    static QStringList asCalls(const QStringList& texts)
    {
        QStringList out;
        for (const QString& t : texts)
            out << asCall(t);
        return out;
    }
    // The handles are empty for children the engine has deleted, so each is tested before it is
    // asked whether it runs.
    bool anyCoreRunning() const
    {
        for (const auto& child : runner.childHandles())
            if (child && child->isRunning())
                return true;
        return false;
    }
    // Ended, or deleted by the engine (which deletes a core only once it has ended).
    bool ended(int index) const
    {
        const auto& child = runner.childHandles().at(index);
        return !child || !child->isRunning();
    }
};

// Takes the first argument of each recorded signal, giving the sequence of connection states:
// false for down, true for up.
QList<bool> statuses(const QSignalSpy& spy)
{
    QList<bool> out;
    for (const auto& args : spy)
        out << args.at(0).toBool();
    return out;
}

// Lets the queued status events arrive.
void settle()
{
    // Turns the event loop for 30 ms. Without it a test could compare the states before the last
    // one was delivered.
    tst::spin(30);
}

} // namespace

// Each test builds its own Rig, drives the real engine through it and compares three things: the
// recorded commands, the reported states and the engine's own flags. The slots are declared here
// and defined below in the same order only in part.
class TestV2rayService : public QObject {
    Q_OBJECT

private slots:
    void connectInXrayMode();
    void connectFailures_data();
    void connectFailures();
    void failedProxySwitchDoesNotFailTheConnect();
    void connectInTunMode();
    void disconnectAlwaysStopsSingboxAndTheProxy_data();
    void disconnectAlwaysStopsSingboxAndTheProxy();
    void coreExitWhileConnectedDisconnects();
    void exitOfAReplacedCoreIsIgnored();
    void hostNameServerDialsThePickedAddress();
    void unwritableDocumentFailsWithItsReason();
    void tunFlag_data();
    void tunFlag();
    void tunModeThatCannotRunGivesTheModeBack_data();
    void tunModeThatCannotRunGivesTheModeBack();
    void loadTunState();
    void routingChangeBeforeAnyConnectDoesNothing();
    void pilingReconnectsBecomeOne();
    void facadeForwardsToTheEngine();
    void serviceClosedWhileConnectingIsLeftAlone();
};

void TestV2rayService::serviceClosedWhileConnectingIsLeftAlone()
{
    // The connect waits for a core that does not serve yet; the service goes meanwhile (the
    // program or a test closing). The wait ends after that and must not touch the service again.
    Rig rig;
    rig.core = Rig::Core::neverListens;
    bool finished = false;
    // Follows the connect to its end, whatever the result. Any exception is swallowed because the
    // test cares that the wait ends, not how. The lambda captures nothing, so no captured state
    // can vanish while the coroutine is suspended, and the flag is passed by reference from the
    // test.
    auto watch = [](QCoro::Task<ConnectOutcome> task, bool& done) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
        }
        done = true;
    };
    auto connecting = watch(rig.service->connect(vmessNode()), finished);
    // The child exists from here on, so the connect has passed its preparations and is waiting for
    // the core to serve.
    QVERIFY(tst::waitFor([&] { return !rig.runner.childHandles().isEmpty(); }));
    // Counted before the service goes. Neither its destruction nor the end of the wait may add a
    // command.
    const int commands = int(rig.runner.calls().size());
    rig.service.reset();
    QVERIFY(tst::waitFor([&] { return finished; }, 5000));
    // Gives late timers and queued calls a chance to run, so that one which still touched the
    // service would show up here.
    tst::spin(200);
    QCOMPARE(int(rig.runner.calls().size()), commands);
}

void TestV2rayService::connectInXrayMode()
{
    Rig rig;
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    tst::LogCapture console;

    QVERIFY(tst::await(rig.service->connect(vmessNode())));
    settle();
    // A connect first reports that the connection is down and then that it is up, even when
    // nothing was connected before.
    QCOMPARE(statuses(spy), (QList<bool> {false, true}));
    QVERIFY(tst::await(rig.service->isConnected()));
    QVERIFY(rig.service->connected());

    const int socks = rig.service->socksPort();
    const int http = rig.service->httpPort();
    QVERIFY(http > socks);
    // The order matters. The engine looks for a running sing-box, switches the proxy off and stops
    // leftover cores before it starts its own. The proxy is switched on last, once the core
    // serves, so the system is not pointed at a dead port.
    QCOMPARE(rig.commandLines(),
        (QStringList {Rig::tasklist(), Rig::regOff(), rig.stopScriptLine(), rig.coreLine()}
            + Rig::asCalls(wincmd::systemProxyOn(http))));

    // The core runs with the rule folder named and in its own folder.
    const auto& start = rig.runner.calls()[3];
    QVERIFY(start.longRunning);
    QCOMPARE(start.options.workingFolder, rig.coreFolder());
    QCOMPARE(start.options.environment->value(QStringLiteral("XRAY_LOCATION_ASSET")), rig.geo->rulesDir());

    // The document is the program's own and readable by its owner only.
    const auto doc = json::parse(QByteArrayView(tst::readFile(XrayDocument::configPath())));
    QVERIFY(doc);
    QCOMPARE((*doc)["inbounds"][0]["port"].get<int>(), socks);
    QCOMPARE((*doc)["inbounds"][1]["port"].get<int>(), http);
    // The document contains the node's credentials, so neither the group nor others may read it.
    QCOMPARE(QFile::permissions(XrayDocument::configPath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        QFileDevice::Permissions());
    QVERIFY(rig.logged.isEmpty());
    QVERIFY(
        console.contains(QStringLiteral("[V2rayService] Selected ports - SOCKS: %1, HTTP: %2").arg(socks).arg(http)));
    QVERIFY(console.contains(QStringLiteral("[V2rayService] System proxy mode - using Xray core")));
    QVERIFY(console.contains(QStringLiteral("[V2rayService] Starting Xray: ")));
}

// A row names the fault, the states reported, the lines logged and the failure returned. Markers
// for ports stay in the expected lines, because the ports are known only after the connect has
// run.
void TestV2rayService::connectFailures_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QList<bool>>("expected");
    QTest::addColumn<QStringList>("logged");
    QTest::addColumn<ConnectOutcome::Failure>("failure");
    using Failure = ConnectOutcome::Failure;

    // A failure that the engine returns reports one false and logs the reason, followed by a line
    // saying that the connect returned false.
    QTest::newRow("no core") << "no core" << QList<bool> {false}
                             << QStringList {"xray.exe not found beside the app, in data\\xray-bin, or in app support",
                                    "Xray connect returned false"}
                             << Failure::coreMissing;
    // This failure is thrown while the rule files are prepared. It reports a second false and is
    // logged in a single line.
    QTest::newRow("rule files fail") << "rules" << QList<bool> {false, false}
                                     << QStringList {"Desktop connect failed: \"files\" in state.json is not an object"}
                                     << Failure::failed;
    QTest::newRow("core exits at once") << "exits" << QList<bool> {false}
                                        << QStringList {"Xray exited before it accepted connections (code 23): Xray "
                                                        "1.8.4 | Failed to start: main: failed to load config",
                                               "Xray connect returned false"}
                                        << Failure::coreExited;
    QTest::newRow("port taken")
        << "port" << QList<bool> {false}
        << QStringList {"Xray exited before it accepted connections (code 23): Failed to start: "
                        "app/proxyman/inbound: failed to listen TCP on %1 > listen tcp "
                        "127.0.0.1:%1: bind: address already in use",
               "Xray connect returned false"}
        << Failure::portTaken;
    // The limit in this text is the 200 ms that the test passes to its rig.
    QTest::newRow("core never listens")
        << "silent" << QList<bool> {false}
        << QStringList {"Xray did not accept connections on ports %1 and %2 within 200 ms",
               "Xray connect returned false"}
        << Failure::coreNotServing;
}

void TestV2rayService::connectFailures()
{
    QFETCH(QString, fault);
    QFETCH(QList<bool>, expected);
    QFETCH(QStringList, logged);
    QFETCH(ConnectOutcome::Failure, failure);

    // The short limit keeps the silent core from costing five seconds, the rig's default.
    Rig rig(fault != QStringLiteral("no core"), 200ms);
    // The state file is valid JSON but has a number where an object is expected, so reading it
    // fails on its content and not on its syntax.
    if (fault == QStringLiteral("rules"))
        QVERIFY(tst::writeFile(rig.folders.appSupport() + QStringLiteral("/rules/state.json"), R"({"files": 1})"));
    // The core's behaviour is set before the connect, since the script reads it at the moment the
    // core starts.
    if (fault == QStringLiteral("exits"))
        rig.core = Rig::Core::exitsAtOnce;
    if (fault == QStringLiteral("silent"))
        rig.core = Rig::Core::neverListens;
    if (fault == QStringLiteral("half"))
        rig.core = Rig::Core::onlyHttp;
    if (fault == QStringLiteral("port"))
        rig.core = Rig::Core::portTaken;
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);

    const ConnectOutcome outcome = tst::await(rig.service->connect(vmessNode()));
    QVERIFY(!outcome);
    QCOMPARE(outcome.failure(), failure);
    // A failure that was thrown travels with the outcome, for the screens to word.
    QCOMPARE(bool(outcome.error()), failure == ConnectOutcome::Failure::failed);
    settle();
    QCOMPARE(statuses(spy), expected);
    if (fault == QStringLiteral("silent") || fault == QStringLiteral("half"))
        logged[0] = logged[0].arg(rig.service->socksPort()).arg(rig.service->httpPort());
    if (fault == QStringLiteral("port"))
        logged[0] = logged[0].arg(rig.service->socksPort());
    QCOMPARE(rig.logged, logged);
    QVERIFY(!rig.service->connected());
    QCOMPARE(rig.service->xrayProcessId(), 0);
    // The proxy was never switched on, and every started core was ended.
    QVERIFY(!rig.commandLines().contains(Rig::asCall(wincmd::systemProxyOn(rig.service->httpPort()).last())));
    QVERIFY(!rig.anyCoreRunning());
    // The node is kept after a failed connect, so the engine still knows which one was chosen.
    QVERIFY(rig.service->currentNode());
}

void TestV2rayService::failedProxySwitchDoesNotFailTheConnect()
{
    Rig rig;
    // From here every reg command fails, including the one that switches the proxy off at the
    // start of the connect. The connect must still succeed, because the core itself works and its
    // local ports can be used.
    rig.regExitCode = 1;
    tst::LogCapture console;
    QVERIFY(tst::await(rig.service->connect(vmessNode())));
    QVERIFY(console.contains(
        QStringLiteral("Set Proxy Error: Exception: reg exited with code 1: ERROR: Access is denied.")));
    // The first failing command stops the rest.
    QVERIFY(rig.commandLines().contains(Rig::asCall(wincmd::systemProxyOn(rig.service->httpPort()).first())));
    QVERIFY(!rig.commandLines().contains(Rig::asCall(wincmd::systemProxyOn(rig.service->httpPort()).last())));
    settle();

    // A proxy that cannot be switched off: the core is stopped all the same, but the engine does
    // not report itself disconnected.
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    // The result is false because the system may still point at the local port. Staying connected
    // leaves the state open for another try.
    QVERIFY(!tst::await(rig.service->disconnect()));
    settle();
    QVERIFY(!rig.anyCoreRunning());
    QVERIFY(rig.service->connected());
    QVERIFY(statuses(spy).isEmpty());
    // With reg working again, a second disconnect completes the job, although the core was already
    // stopped by the first.
    rig.regExitCode = 0;
    QVERIFY(tst::await(rig.service->disconnect()));
    QVERIFY(!rig.service->connected());
}

void TestV2rayService::connectInTunMode()
{
    Rig rig;
    rig.placeCore(QStringLiteral("sing-box"));
    // The mode is stored first and then loaded, as it would be at a program start, instead of
    // being switched on through the engine.
    QVERIFY(Preferences::instance().setBool(QStringLiteral("tun_mode_enabled"), true));
    tst::await(rig.service->loadTunState());
    QVERIFY(rig.service->tunEnabled());
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);

    QVERIFY(tst::await(rig.service->connect(vmessNode())));
    settle();
    QCOMPARE(statuses(spy), (QList<bool> {false, true}));
    QVERIFY(rig.singbox->running());
    // In TUN mode sing-box is started by the elevated script, so it does not appear among the
    // runner's children.
    QCOMPARE(rig.runner.childHandles().size(), 0); // no Xray child
    const QStringList lines = rig.commandLines();
    // TUN takes the traffic at the network level, so the system proxy stays off.
    QVERIFY(!lines.contains(Rig::asCall(wincmd::systemProxyOn(rig.service->httpPort()).first())));
    const auto elevated
        = wincmd::elevatedScript(QDir::toNativeSeparators(rig.folders.appSupport() + QStringLiteral("/runner.ps1")));
    QVERIFY(lines.contains(elevated.program + u' ' + elevated.arguments.join(u' ')));

    // The document carries both local ports.
    const auto doc = json::parse(QByteArrayView(tst::readFile(SingboxService::configPath())));
    // The TUN interface is the first inbound. The SOCKS and HTTP ports follow at index 1 and 2,
    // one place later than in the Xray document.
    QCOMPARE((*doc)["inbounds"][1]["listen_port"].get<int>(), rig.service->socksPort());
    QCOMPARE((*doc)["inbounds"][2]["listen_port"].get<int>(), rig.service->httpPort());
    QCOMPARE(QString::fromStdString((*doc)["inbounds"][0]["interface_name"].get<std::string>()),
        QStringLiteral("velor_tun_5321"));
}

void TestV2rayService::disconnectAlwaysStopsSingboxAndTheProxy_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("idle") << "idle";
    QTest::newRow("xray") << "xray";
    QTest::newRow("tun") << "tun";
}

// Whatever state the engine is in, a disconnect begins with the search for sing-box and ends with
// the proxy switched off. This also clears up after an earlier run that left either of them
// behind.
void TestV2rayService::disconnectAlwaysStopsSingboxAndTheProxy()
{
    QFETCH(QString, state);
    Rig rig;
    rig.placeCore(QStringLiteral("sing-box"));
    if (state == QStringLiteral("tun"))
        tst::await(rig.service->setTunEnabled(true));
    if (state != QStringLiteral("idle"))
        QVERIFY(tst::await(rig.service->connect(vmessNode())));
    settle();
    // Commands up to here belong to the setup. Everything after this count was run by the
    // disconnect.
    const int before = int(rig.runner.calls().size());
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    if (state == QStringLiteral("tun"))
        rig.singboxRuns = true;

    QVERIFY(tst::await(rig.service->disconnect()));
    settle();
    // One false is reported even from idle, so a listener gets an answer to each disconnect.
    QCOMPARE(statuses(spy), QList<bool> {false});
    const QStringList lines = rig.commandLines().mid(before);
    QCOMPARE(lines.first(), Rig::tasklist());
    QCOMPARE(lines.last(), Rig::regOff());
    QVERIFY(!rig.service->connected());
    QVERIFY(!rig.singbox->running());
    QVERIFY(!rig.anyCoreRunning());
}

void TestV2rayService::coreExitWhileConnectedDisconnects()
{
    Rig rig;
    QVERIFY(tst::await(rig.service->connect(vmessNode())));
    settle();
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    tst::LogCapture console;
    const int before = int(rig.runner.calls().size());

    // The core ends by itself while it is in use. The engine must notice this without any call
    // from outside.
    rig.runner.childHandles().last()->exit(2);
    QTRY_COMPARE(statuses(spy), QList<bool> {false});
    QVERIFY(console.lines().contains(QStringLiteral("Xray exited with code 2")));
    // The clean-up runs after the exit report, so the test waits for the command. If the proxy
    // stayed on, programs that use it would be sent to a port where nothing listens.
    QTRY_VERIFY(rig.commandLines().mid(before).contains(Rig::regOff()));
    QVERIFY(!rig.service->connected());
    QCOMPARE(rig.service->xrayProcessId(), 0);
}

// Connecting twice replaces the core. The first child's exit arrives late, and taking it for the
// exit of the current core would bring down a working connection.
void TestV2rayService::exitOfAReplacedCoreIsIgnored()
{
    Rig rig;
    QVERIFY(tst::await(rig.service->connect(vmessNode())));
    QVERIFY(tst::await(rig.service->connect(vmessNode())));
    settle();
    // The spy starts after both connects, so any state it records could come only from a late
    // report about the first core.
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    settle();
    // The first core was killed by the reconnect; its exit report changes nothing.
    QCOMPARE(rig.runner.childHandles().size(), 2);
    QVERIFY(rig.ended(0));
    QVERIFY(rig.runner.childHandles()[1]->isRunning());
    QVERIFY(rig.service->connected());
    QVERIFY(spy.isEmpty());
    // No core was alive at either start, so the old one had ended before the new one began and the
    // two could not compete for the ports.
    QCOMPARE(rig.liveCoresAtStart, 0);
    QVERIFY(tst::await(rig.service->disconnect()));
}

void TestV2rayService::hostNameServerDialsThePickedAddress()
{
    Rig rig;
    QVERIFY(tst::await(rig.service->connect(vmessNode(QStringLiteral("hk.example.com")))));
    const auto doc = json::parse(QByteArrayView(tst::readFile(XrayDocument::configPath())));
    const Json& vnext = (*doc)["outbounds"][0]["settings"]["vnext"][0];
    QCOMPARE(QString::fromStdString(vnext["address"].get<std::string>()), QStringLiteral("127.0.0.9"));
    // The routing sections are compiled for the configured host name, not the probed address.
    QVERIFY(json::dump((*doc)["routing"]).contains(QStringLiteral("hk.example.com")));
    QVERIFY(tst::await(rig.service->disconnect()));
}

void TestV2rayService::unwritableDocumentFailsWithItsReason()
{
    Rig rig;
    // A folder where the document goes: the write cannot replace it.
    QVERIFY(QDir().mkpath(XrayDocument::configPath() + QStringLiteral("/held")));
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    // The subfolder keeps the folder from being empty, so it cannot simply be replaced by a file.
    // The write fails and the connect ends before a core is started.
    const ConnectOutcome outcome = tst::await(rig.service->connect(vmessNode()));
    QCOMPARE(outcome.failure(), ConnectOutcome::Failure::configNotWritten);
    QVERIFY(outcome.error());
    QVERIFY(failureLogText(outcome.error()).contains(QDir::toNativeSeparators(XrayDocument::configPath())));
    settle();
    // The first false belongs to the start of the connect, the second to the thrown failure, as in
    // the rule file case.
    QCOMPARE(statuses(spy), (QList<bool> {false, false}));
    QCOMPARE(rig.logged.size(), 1);
    QVERIFY(rig.logged.first().startsWith(QStringLiteral("Desktop connect failed: ")));
    QCOMPARE(rig.runner.childHandles().size(), 0);
    QVERIFY(!rig.service->connected());
}

// The stored column says whether the preference has a value afterwards. Setting the value already
// in force writes nothing, so the preference stays absent in the first two rows.
void TestV2rayService::tunFlag_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("value");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<int>("reconnects");

    QTest::newRow("same value, idle") << false << false << false << 0;
    QTest::newRow("same value, active") << true << false << false << 0;
    QTest::newRow("new value, idle") << false << true << true << 0;
    QTest::newRow("new value, active") << true << true << true << 1;
}

// A changed mode takes effect at once if a connection is up and otherwise waits for the next
// connect. An unchanged mode costs nothing in either case.
void TestV2rayService::tunFlag()
{
    QFETCH(bool, connected);
    QFETCH(bool, value);
    QFETCH(bool, stored);
    QFETCH(int, reconnects);

    Rig rig;
    rig.placeCore(QStringLiteral("sing-box"));
    const ServerNodePtr node = vmessNode();
    if (connected)
        QVERIFY(tst::await(rig.service->connect(node)));
    settle();
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
    const int before = int(rig.runner.calls().size());

    tst::await(rig.service->setTunEnabled(value));
    settle();
    QCOMPARE(rig.service->tunEnabled(), value);
    QCOMPARE(Preferences::instance().getBool(QStringLiteral("tun_mode_enabled")).has_value(), stored);
    if (stored)
        QCOMPARE(*Preferences::instance().getBool(QStringLiteral("tun_mode_enabled")), value);
    // A reconnect reports two states, down and then up, so one reconnect gives two signals and
    // none gives zero.
    QCOMPARE(int(spy.size()), reconnects * 2);
    if (reconnects) {
        // Restarted in TUN mode with the same node.
        QCOMPARE(statuses(spy), (QList<bool> {false, true}));
        QVERIFY(rig.singbox->running());
        QCOMPARE(rig.service->currentNode(), node);
    } else {
        // No command at all may run here, not even the search for a running sing-box.
        QCOMPARE(int(rig.runner.calls().size()), before);
    }
}

void TestV2rayService::tunModeThatCannotRunGivesTheModeBack_data()
{
    QTest::addColumn<bool>("xrayRuns"); // whether the core of the mode before still starts
    QTest::addColumn<QList<bool>>("expected");
    // The failed TUN attempt reports one false. Going back to the earlier mode is a connect of its
    // own, which adds a false and, if the core serves, a true.
    QTest::newRow("back in system proxy mode") << true << QList<bool> {false, false, true};
    QTest::newRow("neither mode runs") << false << QList<bool> {false, false};
}

void TestV2rayService::tunModeThatCannotRunGivesTheModeBack()
{
    QFETCH(bool, xrayRuns);
    QFETCH(QList<bool>, expected);
    Rig rig; // no sing-box placed
    const ServerNodePtr node = vmessNode();
    QVERIFY(tst::await(rig.service->connect(node)));
    settle();
    // Changed after the first connect, so the connection is up at the start and it is the return
    // to the earlier mode that fails.
    if (!xrayRuns)
        rig.core = Rig::Core::exitsAtOnce;
    QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);

    // The outcome tells why TUN could not run, even when the return to the earlier mode worked. A
    // caller who wants to know whether a connection is up must ask the service.
    const ConnectOutcome outcome = tst::await(rig.service->setTunEnabled(true));
    settle();
    QCOMPARE(outcome.failure(), ConnectOutcome::Failure::tunCoreMissing);
    // The mode in force, in memory and stored, is the one before.
    QVERIFY(!rig.service->tunEnabled());
    // A false is stored, not just an absent value, so the next program start does not try the
    // failed mode again.
    QCOMPARE(Preferences::instance().getBool(QStringLiteral("tun_mode_enabled")), std::optional<bool>(false));
    QCOMPARE(statuses(spy), expected);
    QCOMPARE(rig.service->connected(), xrayRuns);
    QCOMPARE(rig.service->currentNode(), node);
    // Two cores were started in all: the one of the first connect and the one of the return. TUN
    // adds none, because its core is missing.
    QCOMPARE(rig.runner.childHandles().size(), 2);
    // The handle may be empty, since the engine deletes a core that has ended, so it is tested
    // before it is used.
    QCOMPARE(rig.runner.childHandles().last() && rig.runner.childHandles().last()->isRunning(), xrayRuns);
    QCOMPARE(rig.liveCoresAtStart, 0);
}

void TestV2rayService::loadTunState()
{
    Rig rig;
    // With nothing stored the mode is off. The value stored below reaches the engine through the
    // second load.
    tst::await(rig.service->loadTunState());
    QVERIFY(!rig.service->tunEnabled());
    QVERIFY(Preferences::instance().setBool(QStringLiteral("tun_mode_enabled"), true));
    tst::await(rig.service->loadTunState());
    QVERIFY(rig.service->tunEnabled());
}

void TestV2rayService::routingChangeBeforeAnyConnectDoesNothing()
{
    {
        // The block ends this rig before the next one is built, because both redirect the same
        // program-wide folders and preferences.
        Rig rig;
        QSignalSpy spy(rig.service.get(), &V2rayService::statusStream);
        tst::await(rig.service->applyRoutingChange());
        settle();
        QVERIFY(rig.runner.calls().isEmpty());
        QVERIFY(spy.isEmpty());
    }

    // After a failed connect the engine is idle: no reconnect either.
    Rig failing(false);
    // The node is remembered after this failure, so its presence alone must not be taken as a
    // reason to reconnect.
    QVERIFY(!tst::await(failing.service->connect(vmessNode())));
    const int before = int(failing.runner.calls().size());
    tst::await(failing.service->applyRoutingChange());
    QCOMPARE(int(failing.runner.calls().size()), before);
}

void TestV2rayService::pilingReconnectsBecomeOne()
{
    Rig rig;
    QVERIFY(tst::await(rig.service->connect(vmessNode())));

    // A connect runs while five routing edits and a second connect arrive.
    auto connecting = rig.service->connect(vmessNode());
    std::vector<QCoro::Task<>> edits;
    for (int i = 0; i < 5; ++i)
        edits.push_back(rig.service->applyRoutingChange());
    QVERIFY(tst::await(std::move(connecting)));
    // Every edit is awaited although they share one reconnect, which shows that each caller's task
    // finishes and none is left hanging.
    for (auto& edit : edits)
        tst::await(std::move(edit));

    // The first connect, the second, and one reconnect for all five edits.
    QCOMPARE(rig.runner.childHandles().size(), 3);
    QCOMPARE(rig.liveCoresAtStart, 0); // never two cores at once
    QVERIFY(rig.service->connected());
    QVERIFY(rig.runner.childHandles().last()->isRunning());
    QVERIFY(tst::await(rig.service->disconnect()));
}

void TestV2rayService::facadeForwardsToTheEngine()
{
    Rig rig;
    // The facade holds on to the rig's engine, so it is declared after the rig and destroyed
    // before it.
    UnifiedVpnService facade(*rig.service);
    QSignalSpy spy(&facade, &UnifiedVpnService::statusStream);
    QVERIFY(tst::await(facade.connect(vmessNode())));
    QVERIFY(tst::await(facade.isConnected()));
    QVERIFY(tst::await(facade.disconnect()));
    QVERIFY(!tst::await(facade.isConnected()));
    settle();
    // The connect gives the first two states and the disconnect the third. They are recorded on
    // the facade's own signal, so they have passed through it.
    QCOMPARE(statuses(spy), (QList<bool> {false, true, false}));
    // Both calls must give the same object, since listeners on one would otherwise miss what
    // happens on another.
    QCOMPARE(&UnifiedVpnService::instance(), &UnifiedVpnService::instance());
}

// The engine's timers, sockets and queued signals need an event loop but no display, so a core
// application is enough.
QTEST_GUILESS_MAIN(TestV2rayService)
#include "tst_v2ray_service.moc"
