// The main shell on 127.0.0.1 only: the fake panel's subscription lists two vmess nodes served by
// Debian's v2ray, Debian's v2ray is the client core, and an echo page is reachable only under a
// name that the node side resolves.
#include "core/async.h"
#include "engine/connection_log.h"
#include "engine/port_finder.h"
#include "engine/singbox_service.h"
#include "engine/subscription_service.h"
#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "main/app_lifecycle.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "main/signed_in_shell.h"
#include "main/tray_service.h"
#include "panel/api_config.h"
#include "platform/preferences.h"
#include "platform/run_record.h"
#include "platform/state_file_system_proxy.h"
#include "routing/routing_build_config.h"
#include "support/engine_rig.h"
#include "support/fake_routing_lists.h"
#include "support/local_ports.h"
#include "support/node_server.h"
#include "support/port_taking_runner.h"
#include "support/proc_processes.h"
#include "support/proxy_fetch.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/home/log_notice_dialog.h"
#include "ui/screens/signin/auth_gate.h"
#include "ui/widgets/action_button.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <signal.h>

namespace {

// Runs the program's shell against a real v2ray core, two local vmess nodes, an echo server and a
// fake panel, then compares what the shell says with what happened to the core process, the stored
// proxy state, the ports and the tray. init builds this world anew for every test and puts the
// test's runner, proxy and exit hook in the program's root; cleanup takes it down, users before
// the things they use. A test gets its shell from startShell, or a whole window from
// showConnectedShell, and drives it mostly through toggleConnection, which connects or disconnects
// by the current state. The runner's pids and its `stubborn` flag are shared between the tests,
// the wrapped children and cleanup.
const QString echoHost = QStringLiteral("echo.e2e.test");
// Comes from a range reserved for documentation, so no real host answers with it: finding it in a
// reply or on the exit-address card proves that the echo server was reached.
const QByteArray exitAddress = "203.0.113.7";

// Hands every child to a wrapper whose kill does nothing while `stubborn` holds: a core that will
// not end.
class StubbornChild final : public ChildProcess {
public:
    // Takes over the real child but only refers to the flag, so a test can change the flag after
    // the core has started. The flag's owner must outlive every child.
    StubbornChild(std::unique_ptr<ChildProcess> inner, const bool& stubborn)
        : inner_(std::move(inner))
        , stubborn_(stubborn)
    {
        // The engine holds the wrapper and not the inner process, so the signals are passed on;
        // without this it would hear neither the core's output nor its end.
        connect(inner_.get(), &ChildProcess::standardOutputText, this, &ChildProcess::standardOutputText);
        connect(inner_.get(), &ChildProcess::standardErrorText, this, &ChildProcess::standardErrorText);
        connect(inner_.get(), &ChildProcess::finished, this, &ChildProcess::finished);
    }
    qint64 processId() const override { return inner_->processId(); }
    bool isRunning() const override { return inner_->isRunning(); }
    std::optional<QString> startMark() const override { return inner_->startMark(); }
    // The flag is read at the moment of the call. A swallowed kill is not kept for later: once the
    // flag is cleared, somebody has to call kill again.
    void kill() override
    {
        if (!stubborn_)
            inner_->kill();
    }

private:
    std::unique_ptr<ChildProcess> inner_;
    // A reference, not a copy: a copy would freeze the value the flag had when the core started.
    const bool& stubborn_;
};

// Starts real processes through the base class, notes each pid and returns the child wrapped, so
// that a test can count the starts, check the processes and make them refuse to end.
class TestRunner final : public tst::PortTakingRunner {
public:
    // The core's SOCKS port is taken only when a test says so.
    TestRunner()
        : PortTakingRunner(false)
    {
    }

    // Shared by every child of this runner, also those already running. cleanup clears it before
    // its disconnect.
    bool stubborn = false;
    // Pids in order of starting. Ended processes stay in the list, so its size counts starts and
    // not running cores.
    QList<qint64> started;

    QCoro::Task<std::unique_ptr<ChildProcess>> start(
        QString program, QStringList arguments, RunOptions options) override
    {
        auto t = PortTakingRunner::start(std::move(program), std::move(arguments), std::move(options));
        std::unique_ptr<ChildProcess> child = co_await std::move(t);
        // The pid is noted before the move below, which leaves `child` null.
        started << child->processId();
        co_return std::make_unique<StubbornChild>(std::move(child), stubborn);
    }
};

// The tray menu's connect or disconnect item.
TrayMenuItem connectItem()
{
    // One menu item changes its key with the connection, so both keys are looked for and the
    // caller reads the state from the key it gets back.
    for (const TrayMenuItem& item : TrayService::instance().menu())
        if (item.key == u"connect" || item.key == u"disconnect")
            return item;
    return {};
}

} // namespace

// The echo server and the two folders last for the whole run; the rest is made in init and dropped
// in cleanup, once for each test and each data row.
class TestShellE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void connectButtonConnectsAndDisconnectsLeavingNothing();
    void chosenNodeCarriesTheTraffic();
    void coreThatCannotStartShowsConnectFailed();
    void coreThatWillNotEndIsNotShownAsDisconnected();
    void homePageKeepsTheConnectedLookWhenTheDisconnectFails();
    void signingOutWhileConnectedDisconnectsAndTheTraySaysSo();
    void nodeListThatNeverComesOrIsEmptyNeverReachesTheEngine_data();
    void nodeListThatNeverComesOrIsEmptyNeverReachesTheEngine();
    void pressesWhileBusyAreIgnored();
    void systemAskingToEndWhileConnectedEndsTheCoreAndTheProxy_data();
    void systemAskingToEndWhileConnectedEndsTheCoreAndTheProxy();
    void connectPastItsLimitIsShownWhenTheEngineSaysSo();
    void storedNodeThatIsGoneFallsBackToTheFirst();
    void engineAlreadyConnectedAtStart();
    void statusFollowsTheEngine_data();
    void statusFollowsTheEngine();
    void exitAddressCardFollowsTheConnection();
    void homePageConnectsThroughTheButton_data();
    void homePageConnectsThroughTheButton();

private:
    void startShell();
    // The program's shell past its notice, its exit-address probe asking the echo, after the
    // connect button's connect.
    RootShell* showConnectedShell();
    // Built on each call because the port is known only once the echo server listens. The host is
    // a name and not an address, so the request has to go through the proxy to a node that can
    // resolve it.
    QUrl echoUrl() const { return QUrl(QStringLiteral("http://%1:%2/").arg(echoHost).arg(echo_->port())); }
    // Reads the state file anew on each call, so a test compares what is stored at that moment and
    // not a remembered value.
    std::optional<StateFileSystemProxy::State> proxyState() const
    {
        return StateFileSystemProxy::read(engine_->proxy().filePath());
    }

    QTemporaryDir work_;
    QTemporaryDir program_;
    RoutingBuildConfig loopback_;
    std::unique_ptr<tst::EchoServer> echo_;
    std::unique_ptr<tst::VmessNodeServer> nodeA_;
    std::unique_ptr<tst::VmessNodeServer> nodeB_;
    std::unique_ptr<tst::ScreenRig> rig_;
    std::unique_ptr<tst::FakeRoutingLists> lists_;
    std::unique_ptr<tst::EngineRig> engine_;
    std::unique_ptr<TestRunner> runner_;
    // Stays null in the tests that show a RootShell, since that has its own controller.
    std::unique_ptr<ShellController> shell_;
    // Collects the codes given to the replaced exitProcess, so a quit can be checked without
    // ending the test program.
    QList<int> exits_;
};

void TestShellE2e::initTestCase()
{
    // A skip in initTestCase skips every test of the class, so a machine without v2ray reports a
    // skip and not a row of failures.
    if (QStandardPaths::findExecutable(QStringLiteral("v2ray")).isEmpty())
        QSKIP("v2ray is not installed");
    loopback_.serviceDomain = QStringLiteral("service.e2e.test");
    loopback_.panelOriginIp = QStringLiteral("127.0.0.1");
    // QStringList(4, x) makes a list of four entries, all of them x; the DNS addresses of both
    // lists thus stay on this machine.
    loopback_.domesticDnsIps = QStringList(4, QStringLiteral("127.0.0.1"));
    loopback_.foreignDnsIps = QStringList(4, QStringLiteral("127.0.0.1"));
    echo_ = std::make_unique<tst::EchoServer>(exitAddress);
    QVERIFY(echo_->port() > 0);
}

void TestShellE2e::init()
{
    // New servers for each test, so that output() starts without the traffic of an earlier one;
    // chosenNodeCarriesTheTraffic relies on finding no echo name in node A's.
    nodeA_ = std::make_unique<tst::VmessNodeServer>(work_.path());
    nodeB_ = std::make_unique<tst::VmessNodeServer>(work_.path());
    QVERIFY(nodeA_->start({echoHost}));
    QVERIFY(nodeB_->start({echoHost}));

    // The rig comes first: the fake lists are attached to its panel, and the engine rig takes a
    // path from its folders.
    rig_ = std::make_unique<tst::ScreenRig>();
    lists_ = std::make_unique<tst::FakeRoutingLists>(rig_->panel());
    // The body is one link per line, the whole in base64. The order matters: node A comes first,
    // and the tests expect a shell without a usable stored name to connect to the first.
    rig_->panel().subscriptionBody
        = (nodeA_->link(QStringLiteral("HK 01 Node A")) + u'\n' + nodeB_->link(QStringLiteral("JP 02 Node B")))
              .toUtf8()
              .toBase64();
    // No core in the program's folders: Debian's v2ray is the core.
    rig_->folders().locations().program = program_.path();
    rig_->folders().routingBuild() = loopback_;
    engine_ = std::make_unique<tst::EngineRig>(QStringList {program_.path(), rig_->folders().root()});
    runner_ = std::make_unique<TestRunner>();
    exits_.clear();
    // These are plain pointers to objects the fixture owns, so the runner and the engine rig must
    // stay alive until the program's services are gone; cleanup keeps that order.
    rig_->folders().provide([this](AppRoot::Provided& p) {
        p.processRunner = runner_.get();
        p.processTable = &engine_->processTable();
        p.systemProxy = &engine_->proxy();
        p.exitProcess = [this](int code) { exits_ << code; };
        // A port picked for this test keeps the core away from ports that another program on the
        // machine may hold.
        p.engineBasePort = tst::localPort();
    });
}

void TestShellE2e::cleanup()
{
    // init returns early when a node fails to start, and cleanup still runs then, with rig_ and
    // runner_ null; hence the checks. The flag is cleared first so that the disconnect below can
    // end the core.
    if (runner_)
        runner_->stubborn = false;
    // Goes before the awaited disconnect, because the shell's end starts a disconnect of its own
    // that needs the services.
    shell_.reset();
    // The gone shell's disconnect, and any other, ends before the services go.
    if (rig_)
        tst::await(V2rayService::instance().disconnect());
    // The signal goes straight to the pid and not through the wrapper, whose kill may have been
    // swallowed. Pids no longer alive are passed over.
    if (runner_) {
        // A core left by a stubborn run.
        for (qint64 pid : runner_->started)
            if (tst::alive(pid))
                ::kill(pid_t(pid), SIGKILL);
    }
    // Users go before what they use: the lists before the rig that owns their panel, and the rig
    // before the engine rig and the runner its root points to.
    lists_.reset();
    rig_.reset();
    engine_.reset();
    runner_.reset();
    nodeA_.reset();
    nodeB_.reset();
}

void TestShellE2e::startShell()
{
    // Waits for the shell's start to finish, so a test that calls this finds a settled status and
    // not one still being worked out.
    shell_ = std::make_unique<ShellController>(ShellController::programServices());
    shell_->start();
    tst::await(shell_->started());
}

void TestShellE2e::connectButtonConnectsAndDisconnectsLeavingNothing()
{
    startShell();
    QVERIFY(AppLifecycle::instance().trayReady());
    QCOMPARE(shell_->status(), ShellStatus::disconnected);

    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::connected);
    QCOMPARE(shell_->line(), ShellController::Line::connectedNode);
    QVERIFY2(shell_->statusText().endsWith(QStringLiteral(" HK 01 Node A")), qPrintable(shell_->statusText()));
    QCOMPARE(shell_->lastNodeName(), QStringLiteral("HK 01 Node A"));
    QCOMPARE(Preferences::instance().getString("last_node_name"), QStringLiteral("HK 01 Node A"));
    // Polled, because the tray may hear of the change a little after the toggle's task has ended.
    QTRY_VERIFY(TrayService::instance().connected());
    V2rayService& engine = V2rayService::instance();
    // Ports and pid are noted while connected; after the disconnect the engine reports pid 0, and
    // the checks below need the old values.
    const int http = engine.httpPort();
    const int socks = engine.socksPort();
    const qint64 core = engine.xrayProcessId();
    QVERIFY(core > 0);
    QCOMPARE(proxyState()->proxyEnable, 1);
    QCOMPARE(proxyState()->proxyServer, QStringLiteral("127.0.0.1:%1").arg(http));
    // Traffic leaves through the node: the echo answers under a name only the node resolves.
    QCOMPARE(tst::fetchThrough(http, echoUrl()).body, exitAddress);

    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::disconnected);
    QCOMPARE(shell_->line(), ShellController::Line::disconnectedByToggle);
    QTRY_VERIFY(!TrayService::instance().connected());
    QCOMPARE(proxyState()->proxyEnable, 0);
    QCOMPARE(engine.xrayProcessId(), 0);
    // The engine's 0 says only that it let go of the core; this asks the system whether the
    // process is really gone.
    QVERIFY(!tst::alive(core));
    // Binding both ports shows that they were released, so the next connect could use them again.
    QVERIFY(PortFinder::canBindLoopback(http));
    QVERIFY(PortFinder::canBindLoopback(socks));
    QVERIFY(!shell_->isBusy());
}

void TestShellE2e::chosenNodeCarriesTheTraffic()
{
    startShell();
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->lastNodeName(), QStringLiteral("HK 01 Node A"));

    // Called while node A is connected: the shell switches nodes without a disconnect by the test
    // in between.
    tst::await(shell_->connectNode(nodeB_->node(QStringLiteral("JP 02 Node B"))));
    QCOMPARE(shell_->status(), ShellStatus::connected);
    QCOMPARE(Preferences::instance().getString("last_node_name"), QStringLiteral("JP 02 Node B"));
    // The server's output keeps growing, so its length is noted and only the text after it is
    // searched for the echo name.
    const QString before = nodeB_->output();
    QCOMPARE(tst::fetchThrough(V2rayService::instance().httpPort(), echoUrl()).body, exitAddress);
    QTRY_VERIFY2(nodeB_->output().mid(before.size()).contains(echoHost), qPrintable(nodeB_->output()));
    // Node A was connected earlier but no echo request went through it, so its output must not
    // hold the name.
    QVERIFY(!nodeA_->output().contains(echoHost));

    // A new shell picks the stored node.
    tst::await(shell_->toggleConnection());
    // The new shell is built before the assignment destroys the old one, and is started after
    // that. The toggle above has already disconnected, so the old shell leaves no connection
    // behind for the new one to find.
    shell_ = std::make_unique<ShellController>(ShellController::programServices());
    shell_->start();
    tst::await(shell_->started());
    // The name is there before any connect, so it was read from the preferences.
    QCOMPARE(shell_->lastNodeName(), QStringLiteral("JP 02 Node B"));
    tst::await(shell_->toggleConnection());
    QVERIFY(shell_->statusText().endsWith(QStringLiteral(" JP 02 Node B")));
    tst::await(shell_->toggleConnection());
}

void TestShellE2e::coreThatCannotStartShowsConnectFailed()
{
    // Has to be set before the toggle, since the port must be taken by the time the core tries to
    // listen on it.
    runner_->takePort = true;
    startShell();
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::error);
    QCOMPARE(shell_->line(), ShellController::Line::connectFailed);
    // The core's own words are read: the port it wanted was taken.
    QCOMPARE(shell_->statusText(), QStringLiteral("Connection Failed · A local port is taken by another program"));
    QCOMPARE(shell_->connectFailureMessage(),
        QStringLiteral(
            "A local port is taken by another program. Close the program that holds the port and try again"));
    QVERIFY(!shell_->isBusy());
    QVERIFY(!TrayService::instance().connected());
    QCOMPARE(proxyState()->proxyEnable, 0);
    // A node's name is stored for a connect that worked; after this failure there must be nothing
    // for the next start to pick up.
    QVERIFY(!Preferences::instance().contains("last_node_name"));
    const QString log = QString::fromUtf8(tst::readFile(connectionlog::path()));
    QVERIFY2(log.contains(QStringLiteral("Xray exited before it accepted connections")), qPrintable(log));
}

void TestShellE2e::coreThatWillNotEndIsNotShownAsDisconnected()
{
    startShell();
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::connected);
    QTRY_VERIFY(TrayService::instance().connected());
    const qint64 core = V2rayService::instance().xrayProcessId();

    // Works on the core that is already running, because its wrapper refers to this flag.
    runner_->stubborn = true;
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::error);
    QCOMPARE(shell_->line(), ShellController::Line::disconnectFailed);
    QVERIFY(tst::alive(core));
    // The tray must stay connected, and a polled check would pass at once. The wait gives a wrong
    // update time to arrive before the tray is looked at.
    tst::await(async::delay(std::chrono::milliseconds(50)));
    QVERIFY(TrayService::instance().connected());
    QCOMPARE(shell_->lastTrayConnected(), true);

    // Quitting with the disconnect still failing leaves no proxy pointing at the core and tells a
    // TUN supervisor to stop.
    const QString flag = SingboxService::stopFlagPath();
    // The flag file must be absent now, or finding it after quitApp would prove nothing.
    QVERIFY(!QFileInfo::exists(flag));
    tst::await(AppLifecycle::instance().quitApp());
    // One entry with code 0: the quit went through to its end once, although the core was still
    // alive.
    QCOMPARE(exits_, QList<int>({0}));
    QCOMPARE(proxyState()->proxyEnable, 0);
    QVERIFY(QFileInfo::exists(flag));
}

void TestShellE2e::systemAskingToEndWhileConnectedEndsTheCoreAndTheProxy_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestShellE2e::systemAskingToEndWhileConnectedEndsTheCoreAndTheProxy()
{
    QFETCH(int, signal);
    startShell();
    // Must come before the signal is sent; without a handler the default action of all three
    // signals would end the test program itself.
    AppLifecycle::instance().listenForSystemQuit();
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::connected);
    const qint64 core = V2rayService::instance().xrayProcessId();
    QVERIFY(tst::alive(core));
    QCOMPARE(proxyState()->proxyEnable, 1);
    // What a kill now would leave for the next start to undo.
    const runrecord::Contents record = runrecord::read();
    // Exactly one core, with its pid, and the proxy address are on record while connected.
    QCOMPARE(record.cores.size(), 1);
    QCOMPARE(record.cores.first().pid, core);
    QCOMPARE(record.systemProxy, QStringLiteral("127.0.0.1:%1").arg(V2rayService::instance().httpPort()));

    // The test signals its own process, as the system would when it ends a session; kill returning
    // 0 means that the signal was sent.
    QCOMPARE(::kill(::getpid(), signal), 0);
    // The quit runs on through the event loop, so it is polled. Comparing the whole list also
    // catches a second exit.
    QTRY_COMPARE(exits_, QList<int>({0}));
    QVERIFY(!tst::alive(core));
    QCOMPARE(proxyState()->proxyEnable, 0);
    // Nothing left to recover.
    QVERIFY(!QFileInfo::exists(runrecord::path()));
}

RootShell* TestShellE2e::showConnectedShell()
{
    AppLocalizations::installScope(&rig_->window());
    // Marks the panel's notice as read, so that its dialog does not open over the page.
    // homePageConnectsThroughTheButton sees the same number stored after the notice is confirmed.
    Preferences::instance().setInt("last_read_notice_id", 2);
    auto* shell = rig_->show(new RootShell);
    // Gives up after ten seconds and returns null, which the callers must check before they use
    // the shell.
    if (!QTest::qWaitFor([shell] { return !shell->controller().initializing(); }, 10000))
        return nullptr;
    // Set before the connect, so that the first probe already asks the echo server.
    shell->home()->setProbeOptions({.urls = QStringList {echoUrl().toString()}});
    tst::await(shell->controller().toggleConnection());
    return shell;
}

void TestShellE2e::homePageKeepsTheConnectedLookWhenTheDisconnectFails()
{
    // QPointer turns null if the window is destroyed elsewhere, which makes the delete at the end
    // harmless in that case.
    QPointer<RootShell> shell = showConnectedShell();
    QVERIFY(shell);
    HomeDashboard* home = shell->home();
    QCOMPARE(shell->controller().status(), ShellStatus::connected);
    QTRY_VERIFY_WITH_TIMEOUT(!home->exitAddressLoading(), 30000);
    // Read after loading has ended, so it holds the result to compare with later and not the
    // loading text.
    const QString exitText = home->exitAddressText();
    const QString connectedLabel = home->stateLabel();

    // The core will not end: traffic still flows, so nothing on the page says disconnected.
    runner_->stubborn = true;
    // The shell is connected, so this toggle is a disconnect; the core swallows the kill and the
    // disconnect fails.
    tst::await(shell->controller().toggleConnection());
    QCOMPARE(shell->controller().line(), ShellController::Line::disconnectFailed);
    QCOMPARE(home->stateLabel(), connectedLabel);
    QCOMPARE(home->button()->state(), ShieldCoreState::connected);
    QVERIFY(!home->sessionText().isEmpty());
    QVERIFY(home->exitAddressText() != l10n::tr(u"连接后显示"));
    QTRY_VERIFY_WITH_TIMEOUT(!home->exitAddressLoading(), 30000);
    QCOMPARE(home->exitAddressText(), exitText);
    // The failure is told in the status slot alone, while the label, the button and the session
    // text keep the connected look.
    QCOMPARE(home->statusSlotText(), shell->controller().statusText());
    QVERIFY(!home->statusSlotText().isEmpty());
    QVERIFY(TrayService::instance().connected());

    // A disconnect that succeeds ends the connected look.
    runner_->stubborn = false;
    // From the failed state the toggle tries the disconnect again, and this time the kill gets
    // through.
    tst::await(shell->controller().toggleConnection());
    QCOMPARE(shell->controller().status(), ShellStatus::disconnected);
    QVERIFY(home->stateLabel() != connectedLabel);
    QVERIFY(home->sessionText().isEmpty());
    QCOMPARE(home->exitAddressText(), l10n::tr(u"连接后显示"));
    QVERIFY(home->statusSlotText().isEmpty());
    QTRY_VERIFY(!TrayService::instance().connected());
    delete shell.data();
}

void TestShellE2e::signingOutWhileConnectedDisconnectsAndTheTraySaysSo()
{
    startShell();
    tst::await(shell_->toggleConnection());
    QTRY_VERIFY(TrayService::instance().connected());
    QCOMPARE(connectItem().key, QStringLiteral("disconnect"));
    // Noted now, because the engine forgets the pid once it has disconnected.
    const qint64 core = V2rayService::instance().xrayProcessId();

    // The shell goes, as at sign-out: its disconnect reaches the tray without it.
    shell_.reset();
    QTRY_VERIFY_WITH_TIMEOUT(!TrayService::instance().connected(), 10000);
    QVERIFY(!tst::alive(core));
    QCOMPARE(proxyState()->proxyEnable, 0);
    QVERIFY(TrayService::instance().toolTipText().endsWith(l10n::tr(u"未连接")));
    // No shell to connect with: the item is greyed.
    QTRY_COMPARE(connectItem().key, QStringLiteral("connect"));
    QVERIFY(!connectItem().enabled);
}

void TestShellE2e::nodeListThatNeverComesOrIsEmptyNeverReachesTheEngine_data()
{
    QTest::addColumn<bool>("hang");
    QTest::addColumn<QString>("zh");
    QTest::addColumn<QString>("en");
    // The texts are plain literals; Qt Test turns them into the QString that the columns declare.
    QTest::newRow("download hangs past the limit") << true << "错误: 拉取节点超时"
                                                   << "Error: Fetch nodes timeout";
    QTest::newRow("no nodes") << false << "暂无节点"
                              << "No nodes";
}

void TestShellE2e::nodeListThatNeverComesOrIsEmptyNeverReachesTheEngine()
{
    QFETCH(bool, hang);
    QFETCH(QString, zh);
    QFETCH(QString, en);
    ShellController::Options limits;
    // Far shorter than a person would wait, so the row whose download hangs ends after 300 ms.
    limits.fetchLimit = std::chrono::milliseconds(300);
    shell_ = std::make_unique<ShellController>(ShellController::programServices(), limits);
    shell_->start();
    tst::await(shell_->started());
    // After the start-up's own download, so that no cached list stands in.
    SubscriptionService::clearCache();
    if (hang)
        rig_->panel().on("GET", "/client/subscribe", [](const tst::PanelRequest&) { return tst::PanelReply::hang(); });
    else
        rig_->panel().subscriptionBody = QByteArray();

    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::error);
    QVERIFY(!shell_->isBusy());
    // No process was started at all, so the failure came before the engine had anything to run.
    QVERIFY(runner_->started.isEmpty());
    tst::await(LocaleController::setCode("zh"));
    // The language changes after the failure and the text follows, so the shell must make the text
    // from its state and not keep the finished words.
    QCOMPARE(shell_->statusText(), zh);
    tst::await(LocaleController::setCode("en"));
    QCOMPARE(shell_->statusText(), en);
}

void TestShellE2e::pressesWhileBusyAreIgnored()
{
    startShell();
    // Not awaited: the task runs up to its first wait and returns, which leaves the shell busy for
    // the presses below.
    auto first = shell_->toggleConnection();
    QVERIFY(shell_->isBusy());
    // The connect button again, the tray's connect item and a node chosen in the picker.
    tst::await(shell_->toggleConnection());
    TrayService::instance().onTrayMenuItemClick(connectItem());
    tst::await(shell_->connectNode(nodeB_->node(QStringLiteral("JP 02 Node B"))));
    tst::await(std::move(first));
    QCOMPARE(shell_->status(), ShellStatus::connected);
    // One start for four requests: the second toggle, the tray item and the chosen node started no
    // core.
    QCOMPARE(runner_->started.size(), 1);
    QCOMPARE(shell_->lastNodeName(), QStringLiteral("HK 01 Node A"));

    // The tray's connect item while connected runs the toggle, which disconnects.
    QCOMPARE(connectItem().key, QStringLiteral("disconnect"));
    // The click gives back no task to await, so the result is polled.
    TrayService::instance().onTrayMenuItemClick(connectItem());
    QTRY_COMPARE(shell_->status(), ShellStatus::disconnected);
}

void TestShellE2e::connectPastItsLimitIsShownWhenTheEngineSaysSo()
{
    ShellController::Options limits;
    // No core can start within 1 ms, so the shell gives up while the engine's connect is still
    // under way.
    limits.connectLimit = std::chrono::milliseconds(1);
    shell_ = std::make_unique<ShellController>(ShellController::programServices(), limits);
    shell_->start();
    tst::await(shell_->started());
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::error);
    QCOMPARE(shell_->line(), ShellController::Line::connectFailed);
    QVERIFY(!shell_->isBusy());
    // The engine goes on and connects: the stream brings the shell there, without a node name.
    QTRY_COMPARE_WITH_TIMEOUT(shell_->status(), ShellStatus::connected, 20000);
    QCOMPARE(shell_->line(), ShellController::Line::connected);
    tst::await(LocaleController::setCode("zh"));
    QCOMPARE(shell_->statusText(), QStringLiteral("已连接"));
    // The shell's own connect had failed by then, and the stream brought no node name, so none is
    // stored.
    QVERIFY(!Preferences::instance().contains("last_node_name"));
    QTRY_VERIFY(TrayService::instance().connected());
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::disconnected);
}

void TestShellE2e::storedNodeThatIsGoneFallsBackToTheFirst()
{
    // Written before the shell starts, since the shell takes the name from the preferences at its
    // start.
    Preferences::instance().setString("last_node_name", "SG 09 Gone");
    startShell();
    // The start keeps a name that is not in the list. The connect then finds no match, takes the
    // first node, and its name replaces the stored one.
    QCOMPARE(shell_->lastNodeName(), QStringLiteral("SG 09 Gone"));
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::connected);
    QCOMPARE(shell_->lastNodeName(), QStringLiteral("HK 01 Node A"));
    QCOMPARE(Preferences::instance().getString("last_node_name"), QStringLiteral("HK 01 Node A"));
    tst::await(shell_->toggleConnection());
}

void TestShellE2e::engineAlreadyConnectedAtStart()
{
    // Connected before the shell exists (an earlier shell of this process, for one).
    QVERIFY(tst::await(UnifiedVpnService::instance().connect(nodeA_->node(QStringLiteral("HK 01 Node A")))));
    // Lets the engine's own signals pass before there is a shell to hear them, so the shell has to
    // ask for the state instead of waiting for a change.
    tst::await(async::delay(std::chrono::milliseconds(20)));
    startShell();
    QCOMPARE(shell_->status(), ShellStatus::connected);
    // The connect was not the shell's, so its line is the one without a node name.
    QCOMPARE(shell_->line(), ShellController::Line::connected);
    QTRY_VERIFY(TrayService::instance().connected());
    QCOMPARE(shell_->lastTrayConnected(), true);
    // The toggle disconnects it.
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->status(), ShellStatus::disconnected);
    QTRY_VERIFY(!TrayService::instance().connected());
}

void TestShellE2e::statusFollowsTheEngine_data()
{
    QTest::addColumn<bool>("coreExits");
    QTest::newRow("the core exits") << true;
    QTest::newRow("a routing change reconnects") << false;
}

void TestShellE2e::statusFollowsTheEngine()
{
    QFETCH(bool, coreExits);
    startShell();
    tst::await(shell_->toggleConnection());
    QCOMPARE(shell_->line(), ShellController::Line::connectedNode);
    const qint64 core = V2rayService::instance().xrayProcessId();
    if (coreExits) {
        ::kill(pid_t(core), SIGKILL);
        QTRY_COMPARE_WITH_TIMEOUT(shell_->status(), ShellStatus::disconnected, 10000);
        // A different line from the one a toggle leaves, so the shell can tell a connection that
        // dropped from one that was ended on purpose.
        QCOMPARE(shell_->line(), ShellController::Line::disconnectedByStream);
        QTRY_VERIFY(!TrayService::instance().connected());
        QVERIFY(!shell_->isBusy());
    } else {
        // Set up before the change. The status is connected both before and after, so only a
        // recorded signal shows that the shell noticed anything.
        QSignalSpy seen(shell_.get(), &ShellController::changed);
        tst::await(V2rayService::instance().applyRoutingChange());
        QTRY_COMPARE_WITH_TIMEOUT(shell_->status(), ShellStatus::connected, 10000);
        QVERIFY(!seen.isEmpty());
        // Back through the stream: the text without the node's name.
        QTRY_COMPARE(shell_->line(), ShellController::Line::connected);
        // A new pid proves that the core was really replaced and did not merely stay connected.
        QVERIFY(V2rayService::instance().xrayProcessId() != core);
        QVERIFY(TrayService::instance().connected());
        tst::await(shell_->toggleConnection());
    }
}

void TestShellE2e::exitAddressCardFollowsTheConnection()
{
    QPointer<RootShell> shell = showConnectedShell();
    QVERIFY(shell);
    HomeDashboard* home = shell->home();
    QTRY_COMPARE_WITH_TIMEOUT(home->exitAddressText(), QString::fromLatin1(exitAddress), 20000);
    // The count so far; the checks below compare with it, so earlier probes do not matter.
    const int hits = echo_->hits();

    // Two node changes within the probe's wait: one probe, for the last.
    HomeDashboard::Values v = home->values();
    v.nodeName = QStringLiteral("JP 02 Node B");
    home->setValues(v);
    v.nodeName = QStringLiteral("HK 01 Node A");
    home->setValues(v);
    QCOMPARE(home->exitAddressText(), l10n::tr(u"获取中…"));
    QTRY_COMPARE_WITH_TIMEOUT(home->exitAddressText(), QString::fromLatin1(exitAddress), 20000);
    // One more hit for two changes: a probe for each would give hits + 2.
    QCOMPARE(echo_->hits(), hits + 1);

    // A tap on the card asks again.
    auto* card = home->findChild<TvTap*>("home-ip-card");
    QTest::mouseClick(card, Qt::LeftButton);
    QVERIFY(home->exitAddressLoading());
    QTRY_COMPARE_WITH_TIMEOUT(home->exitAddressText(), QString::fromLatin1(exitAddress), 20000);
    QCOMPARE(echo_->hits(), hits + 2);

    // Disconnected while a probe runs: the card says so at once and the late answer is dropped.
    QTest::mouseClick(card, Qt::LeftButton);
    QVERIFY(home->exitAddressLoading());
    // Only the page is told of a disconnect; the core stays connected, so the probe under way can
    // still get its answer.
    v = home->values();
    v.isConnected = false;
    home->setValues(v);
    QCOMPARE(home->exitAddressText(), l10n::tr(u"连接后显示"));
    // Waits until the request has reached the echo server, so that there really is a late answer
    // to drop.
    QTRY_COMPARE_WITH_TIMEOUT(echo_->hits(), hits + 3, 20000);
    // Time for the answer to come back.
    QTest::qWait(500);
    QCOMPARE(home->exitAddressText(), l10n::tr(u"连接后显示"));
    QVERIFY(!home->exitAddressLoading());
    // The controller was connected all along, so this toggle ends the real connection before the
    // window is deleted.
    tst::await(shell->controller().toggleConnection());
    delete shell.data();
}

void TestShellE2e::homePageConnectsThroughTheButton_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestShellE2e::homePageConnectsThroughTheButton()
{
    QFETCH(QString, language);
    // Set before the gate is built, so the screens start in the row's language.
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig_->window());
    // Signed out: the person signs in on the sign-in screen.
    tst::await(ApiConfig().clearAuth());
    // The gate's waits are replaced by a zero delay, so the test does not sit through them.
    auto* gate = rig_->show(new AuthGate(
        {.wait = [](std::chrono::milliseconds) { return async::delay({}); }, .shell = createSignedInShell}));
    QTRY_COMPARE(gate->page(), AuthGate::Page::signIn);
    QWidget* screen = gate->currentPage();
    QTest::keyClicks(screen->findChild<TvField*>("login-identifier-field")->input(), rig_->panel().account.email);
    QTest::keyClicks(screen->findChild<TvField*>("login-password-field")->input(), rig_->panel().account.password);
    screen->findChild<ActionButton*>("login-submit")->activate();
    QTRY_COMPARE(gate->page(), AuthGate::Page::shell);
    // Gives null if the gate shows some other page, which the check below turns into a clear
    // failure.
    auto* shell = qobject_cast<RootShell*>(gate->currentPage());
    QVERIFY(shell);
    QTRY_VERIFY(!shell->controller().initializing());
    HomeDashboard* home = shell->home();
    home->setProbeOptions({.urls = QStringList {echoUrl().toString()}});
    // The panel's pop-up notice comes first; "Got it" puts it away for good.
    LogNoticeDialog* notice = nullptr;
    // The doubled brackets mark an intended assignment: each poll looks again, and the pointer
    // found by the last one is used below.
    QTRY_VERIFY((notice = rig_->window().findChild<LogNoticeDialog*>()));
    QTest::qWait(600);
    rig_->shot("home-notice-" + language);
    QTest::mouseClick(notice->confirmButton(), Qt::LeftButton);
    QTRY_VERIFY(!rig_->window().findChild<LogNoticeDialog*>());
    // The number is stored once the dialog is confirmed; showConnectedShell writes the same one to
    // skip the dialog.
    QCOMPARE(Preferences::instance().getInt("last_read_notice_id"), 2);
    QCOMPARE(home->exitAddressText(), l10n::tr(u"连接后显示"));
    rig_->shot("home-disconnected-" + language);

    ShieldCoreV15* button = home->button();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Checked with no wait in between: the shell must be busy by the time the click returns, or a
    // quick second click could get through.
    QVERIFY(shell->controller().isBusy());
    QVERIFY(!button->tappable());
    QCOMPARE(button->state(), ShieldCoreState::connecting);
    // A fixed time for the button's drawing, so the picture does not depend on the moment it is
    // taken.
    button->setTimeForTesting(2.3);
    rig_->shot("home-connecting-" + language);

    QTRY_COMPARE_WITH_TIMEOUT(shell->controller().status(), ShellStatus::connected, 20000);
    QCOMPARE(button->state(), ShieldCoreState::connected);
    QTRY_COMPARE_WITH_TIMEOUT(home->exitAddressText(), QString::fromLatin1(exitAddress), 20000);
    QVERIFY(!home->sessionText().isEmpty());
    // Empty while connected without trouble; homePageKeepsTheConnectedLookWhenTheDisconnectFails
    // sees it filled after a failure.
    QVERIFY(home->statusSlotText().isEmpty());
    QTRY_VERIFY(TrayService::instance().connected());
    button->setTimeForTesting(0.6);
    rig_->shot("home-connected-" + language);

    // The same button now disconnects, so it must have become tappable again after the connect.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(shell->controller().status(), ShellStatus::disconnected, 20000);
    QCOMPARE(home->exitAddressText(), l10n::tr(u"连接后显示"));
    QCOMPARE(proxyState()->proxyEnable, 0);
    QCOMPARE(V2rayService::instance().xrayProcessId(), 0);
}

// Makes the application object and runs each private slot as a test. The include below is needed
// because a class with Q_OBJECT is declared in this source file.
QTEST_MAIN(TestShellE2e)
#include "tst_shell_e2e.moc"
