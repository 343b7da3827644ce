// The main shell's logic without its widgets and without a real core: the real engine runs over a
// stand-in core that opens its inbounds when the test says (support/fake_core.h), the node list
// comes from the fake panel, and the tray is a recording one.
#include "core/async.h"
#include "engine/subscription_service.h"
#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "l10n/locale_controller.h"
#include "main/app_lifecycle.h"
#include "main/app_root.h"
#include "main/shell_controller.h"
#include "main/tray_service.h"
#include "platform/packaged_cores.h"
#include "platform/preferences.h"
#include "support/fake_core.h"
#include "support/fake_routing_lists.h"
#include "support/fake_tray_backend.h"
#include "support/fake_window_manager.h"
#include "support/local_ports.h"
#include "support/node_fixtures.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A vmess node on a loopback port that nothing needs to serve: the stand-in core carries nothing.
QString nodeLink(const QString& name)
{
    // The name in "ps" is the only field that varies, so two nodes made here share address, port
    // and id and differ by name alone. That is why the tests compare names to tell which node was
    // taken.
    const Json share {{"v", "2"}, {"ps", json::toStd(name)}, {"add", "127.0.0.1"}, {"port", "443"},
        {"id", "b831381d-6324-4d53-ad4f-8cda48b30811"}, {"aid", "0"}, {"net", "tcp"}, {"type", "none"}, {"host", ""},
        {"path", ""}, {"tls", ""}};
    return tst::vmessLink(json::dumpBytes(share));
}

// Takes the link through the same kind of parsing as a node list, and gives null unless exactly
// one node comes out. Callers hand the result straight to a connect call without checking it, so a
// link the parser refuses would show up there.
ServerNodePtr node(const QString& name)
{
    const ServerNodeList nodes = ServerNode::parseFromContent(nodeLink(name));
    return nodes.size() == 1 ? nodes.first() : nullptr;
}

// The services get the address of this object in init(), so it has to outlive them. Namespace
// scope sees to that for every test.
const CoreSearchPath noPackagedCores;

// The connection item of the tray's menu.
TrayMenuItem connectionItem()
{
    // The item goes by one of two keys, depending on whether there is a connection to end. With
    // neither in the menu a default item is returned, so a test comparing the key fails instead of
    // reading something invalid.
    for (const TrayMenuItem& item : TrayService::instance().menu())
        if (item.key == u"connect" || item.key == u"disconnect")
            return item;
    return {};
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and again around each data row, so
// no row starts with the node stored or the core started by the row before. The services are
// reached through instance(), and the doubles behind them belong to this object.
class TestShellController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void connectPastItsLimitIsShownWhenTheEngineSaysSo();
    void failedNodeListIsShownAndLoggedOnce();
    void failedConnectSaysWhy_data();
    void failedConnectSaysWhy();
    void nodeToConnect_data();
    void nodeToConnect();
    void engineAlreadyConnectedAtStart();
    void statusFollowsTheStream_data();
    void statusFollowsTheStream();
    void failedDisconnectKeepsTheConnectionShown();
    void shellGoingWhileConnectedDisconnectsAndTheTraySaysSo();

private:
    // The caller owns the shell. Held in a local variable, it is destroyed when the test function
    // returns, and so before cleanup() takes the services and their doubles down.
    std::unique_ptr<ShellController> startShell(ShellController::Options options = {});

    // session_ and lists_ are both built on a reference to this panel, so it is made before them
    // and released after them.
    std::unique_ptr<tst::FakePanel> panel_;
    std::unique_ptr<tst::PanelSession> session_;
    std::unique_ptr<tst::FakeRoutingLists> lists_;
    std::unique_ptr<QTemporaryDir> program_;
    // Besides standing in for the process runner, this is what tests steer (serveAfter,
    // refuseToEnd, crashAll) and count by: startedCount() adds up every start, while running()
    // holds only the cores alive now.
    std::unique_ptr<tst::FakeCoreRunner> cores_;
    std::unique_ptr<tst::FakeTrayBackend> tray_;
    std::unique_ptr<tst::FakeWindowManager> window_;
};

void TestShellController::init()
{
    panel_ = std::make_unique<tst::FakePanel>();
    // The body is one link per line, with the whole text in base64. The order matters:
    // nodeToConnect() expects "HK 01 Node A" whenever the first of the list is taken.
    panel_->subscriptionBody
        = (nodeLink(QStringLiteral("HK 01 Node A")) + u'\n' + nodeLink(QStringLiteral("JP 02 Node B")))
              .toUtf8()
              .toBase64();
    session_ = std::make_unique<tst::PanelSession>(*panel_);
    lists_ = std::make_unique<tst::FakeRoutingLists>(*panel_);
    program_ = std::make_unique<QTemporaryDir>();
    // A failed check returns from init() at once, with cores_ and the doubles after it still null.
    // cleanup() has to cope with that state.
    QVERIFY(tst::FakeCoreRunner::placeCore(program_->path()));
    cores_ = std::make_unique<tst::FakeCoreRunner>();
    tray_ = std::make_unique<tst::FakeTrayBackend>();
    window_ = std::make_unique<tst::FakeWindowManager>();
    session_->folders().locations().program = program_->path();
    session_->folders().locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    // Only raw pointers are handed over and ownership stays with this object. The doubles must
    // therefore stay alive until the session is gone, which is the order cleanup() follows.
    session_->folders().provide([this](AppRoot::Provided& p) {
        p.processRunner = cores_.get();
        p.tray = tray_.get();
        p.windowManager = window_.get();
        p.coreSearchPath = &noPackagedCores;
        p.engineBasePort = tst::localPort();
    });
    // The expected texts are Chinese unless a test switches the language itself, so each test
    // begins from zh.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
}

void TestShellController::cleanup()
{
    // A check that fails halfway through failedDisconnectKeepsTheConnectionShown() leaves this
    // flag set. The disconnect below would then be refused as well, and the core would still be
    // running when its runner is destroyed.
    if (cores_)
        cores_->refuseToEnd = false;
    // Whatever a test left connected ends before the services go.
    if (session_)
        tst::await(V2rayService::instance().disconnect());
    // The session goes first because its services were given pointers to window_, tray_ and
    // cores_. lists_ goes before panel_, which it refers to.
    session_.reset();
    lists_.reset();
    panel_.reset();
    window_.reset();
    tray_.reset();
    cores_.reset();
    program_.reset();
}

std::unique_ptr<ShellController> TestShellController::startShell(ShellController::Options options)
{
    auto shell = std::make_unique<ShellController>(ShellController::programServices(), options);
    shell->start();
    // Waiting here gives tests a shell whose start is complete. nodeToConnect(), for one, reads
    // lastNodeName() straight after this call.
    tst::await(shell->started());
    return shell;
}

// Three durations work together: the shell gives up after 300 ms, the core opens its ports after
// 1500 ms, and the test then polls for up to 10 s. The error is thus seen first, and the late
// connection follows about 1.2 s later.
void TestShellController::connectPastItsLimitIsShownWhenTheEngineSaysSo()
{
    ShellController::Options limits;
    limits.connectLimit = 300ms;
    auto shell = startShell(limits);
    // The core opens its ports well after the shell stopped waiting, and within the engine's own
    // limit.
    cores_->serveAfter = 1500ms;
    tst::await(shell->toggleConnection());
    QCOMPARE(shell->status(), ShellStatus::error);
    QCOMPARE(shell->line(), ShellController::Line::connectFailed);
    QCOMPARE(shell->statusText(), QStringLiteral("连接失败 · 连接超时"));
    QCOMPARE(shell->connectFailureMessage(), QStringLiteral("连接超时。请检查网络，或换一个节点"));
    // The engine's attempt is still under way here. Giving up frees the shell all the same, and
    // the tray must not claim a connection yet.
    QVERIFY(!shell->isBusy());
    QVERIFY(!TrayService::instance().connected());

    // The engine connects after all: the stream brings the shell there, without the node's name,
    // and the node is not stored as the last one.
    QTRY_COMPARE_WITH_TIMEOUT(shell->status(), ShellStatus::connected, 10000);
    // This line carries no node name, unlike Line::connectedNode, which a connect that ends within
    // the limit leads to.
    QCOMPARE(shell->line(), ShellController::Line::connected);
    QCOMPARE(shell->statusText(), QStringLiteral("已连接"));
    // Nothing but the language changes between the two comparisons, so the text has to be made
    // from the current line when asked for, not kept from when the line was set.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QCOMPARE(shell->statusText(), QStringLiteral("Connected"));
    QVERIFY(!Preferences::instance().contains(ShellController::lastNodePreferenceKey));
    QVERIFY(!shell->lastNodeName());
    QTRY_VERIFY(TrayService::instance().connected());
    // One start in all: the late connection is the first attempt coming through, not a second try.
    QCOMPARE(cores_->startedCount(), 1);
}

void TestShellController::failedNodeListIsShownAndLoggedOnce()
{
    // The shell starts while the panel still answers, so the cut-off download is met by the toggle
    // and not by the start.
    auto shell = startShell();
    // Nothing cached and the download cut off: the toggle fails before the engine is asked.
    panel_->reply("GET", "/client/subscribe", tst::PanelReply::close());
    SubscriptionService::clearCache();
    // Made only now, so that lines written while the shell started are not counted.
    tst::LogCapture log;
    tst::await(shell->toggleConnection());
    QCOMPARE(shell->status(), ShellStatus::error);
    QCOMPARE(shell->line(), ShellController::Line::failure);
    QVERIFY(!shell->isBusy());
    QCOMPARE(cores_->startedCount(), 0);
    // The raw failure in the log, once; the status line has the user's words for it.
    const QString failure = QStringLiteral(
        "获取节点失败：Exception: 订阅下载失败（已重试 3 次）：SocketException: RemoteHostClosedError");
    // filter() keeps the lines containing the tag, so comparing with a list of one entry checks
    // the wording and the count together. The log line has "Exception: " before the failure, where
    // the status text has the user's prefix instead.
    QCOMPARE(log.lines().filter(QStringLiteral("[RootShell]")),
        QStringList {QStringLiteral("[RootShell] Exception: ") + failure});
    QCOMPARE(shell->statusText(), QStringLiteral("错误: ") + failure);
}

void TestShellController::failedConnectSaysWhy_data()
{
    QTest::addColumn<bool>("chosen"); // a node chosen in the picker, else the connect button
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("message");
    QTest::newRow("connect button") << false << "zh"
                                    << "连接失败 · 未找到代理核心程序"
                                    << "未找到代理核心程序。请重新安装本程序";
    // The texts equal those of the row above: a failure reads the same whichever way the connect
    // was begun.
    QTest::newRow("chosen node") << true << "zh"
                                 << "连接失败 · 未找到代理核心程序"
                                 << "未找到代理核心程序。请重新安装本程序";
    QTest::newRow("in English") << false << "en"
                                << "Connection Failed · The proxy core program was not found"
                                << "The proxy core program was not found. Reinstall the program";
}

void TestShellController::failedConnectSaysWhy()
{
    QFETCH(bool, chosen);
    QFETCH(QString, language);
    QFETCH(QString, status);
    QFETCH(QString, message);
    // A program folder without a core.
    QTemporaryDir empty;
    // This replaces the folder that init() stocked with a core, and is set before the shell exists
    // so that its first connect already misses the core.
    session_->folders().locations().program = empty.path();
    tst::await(LocaleController::setCode(language));
    auto shell = startShell();
    // The spy counts from before the attempt, so the size of 1 below means the failure was
    // announced once and not repeated.
    QSignalSpy failed(shell.get(), &ShellController::connectFailed);
    if (chosen)
        tst::await(shell->connectNode(node(QStringLiteral("JP 02 Node B"))));
    else
        tst::await(shell->toggleConnection());
    QCOMPARE(shell->status(), ShellStatus::error);
    QCOMPARE(shell->line(), ShellController::Line::connectFailed);
    QCOMPARE(shell->statusText(), status);
    QCOMPARE(shell->connectFailureMessage(), message);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(cores_->startedCount(), 0);
    QVERIFY(!TrayService::instance().connected());
    // The next connect that succeeds says nothing of the old failure.
    session_->folders().locations().program = program_->path();
    // From the error state the toggle connects. The same shell succeeds once the folder is put
    // back, so the earlier failed search for a core must not be remembered.
    tst::await(shell->toggleConnection());
    QCOMPARE(shell->status(), ShellStatus::connected);
    QVERIFY(shell->connectFailureMessage().isEmpty());
}

void TestShellController::nodeToConnect_data()
{
    QTest::addColumn<QString>("stored"); // "" for nothing stored
    QTest::addColumn<QString>("connected");
    QTest::newRow("nothing stored: the first") << ""
                                               << "HK 01 Node A";
    QTest::newRow("the stored one") << "JP 02 Node B"
                                    << "JP 02 Node B";
    QTest::newRow("stored but gone from the list: the first") << "SG 09 Gone"
                                                              << "HK 01 Node A";
}

void TestShellController::nodeToConnect()
{
    QFETCH(QString, stored);
    QFETCH(QString, connected);
    // Stored before the shell is made, since the shell reads the preference as it starts.
    if (!stored.isEmpty())
        Preferences::instance().setString(ShellController::lastNodePreferenceKey, stored);
    auto shell = startShell();
    // Read at start, whether or not it is still in the list.
    QCOMPARE(shell->lastNodeName(), stored.isEmpty() ? std::optional<QString>() : std::optional<QString>(stored));

    // With "SG 09 Gone" stored, the list holds only the HK and JP nodes, so the first one is
    // taken. Both lastNodeName() and the preference then change from "SG 09 Gone" to "HK 01 Node
    // A".
    tst::await(shell->toggleConnection());
    QCOMPARE(shell->status(), ShellStatus::connected);
    QCOMPARE(shell->line(), ShellController::Line::connectedNode);
    QCOMPARE(shell->statusText(), QStringLiteral("已连接 ") + connected);
    QCOMPARE(shell->lastNodeName(), connected);
    QCOMPARE(Preferences::instance().getString(ShellController::lastNodePreferenceKey), connected);
    // The engine is asked as well, because the shell's text could name the right node while
    // another one was connected.
    QCOMPARE(V2rayService::instance().currentNode()->name(), connected);
}

void TestShellController::engineAlreadyConnectedAtStart()
{
    // Connected before the shell exists (by an earlier shell of this process, say).
    QVERIFY(tst::await(UnifiedVpnService::instance().connect(node(QStringLiteral("JP 02 Node B")))));
    // Lets events left over from the connect run out first, so that the shell has to learn of the
    // connection from the engine's present state.
    tst::spin(20);
    auto shell = startShell();
    QCOMPARE(shell->status(), ShellStatus::connected);
    // The engine is on "JP 02 Node B", but this shell did not choose it, so the line without a
    // name is used.
    QCOMPARE(shell->line(), ShellController::Line::connected);
    QCOMPARE(shell->statusText(), QStringLiteral("已连接"));
    QCOMPARE(shell->lastTrayConnected(), true);
    // The tray catches up through the event loop, hence the polling here and in the other tests
    // that wait for a tray change.
    QTRY_VERIFY(TrayService::instance().connected());
    QCOMPARE(connectionItem().key, QStringLiteral("disconnect"));

    // The toggle disconnects it.
    tst::await(shell->toggleConnection());
    // What the toggle does depends on the connection shown, not on whether this shell made it.
    QCOMPARE(shell->status(), ShellStatus::disconnected);
    QCOMPARE(shell->line(), ShellController::Line::disconnectedByToggle);
    QVERIFY(cores_->running().isEmpty());
    QTRY_VERIFY(!TrayService::instance().connected());
}

void TestShellController::statusFollowsTheStream_data()
{
    QTest::addColumn<bool>("coreExits");
    QTest::newRow("the core exits") << true;
    QTest::newRow("a routing change reconnects") << false;
}

void TestShellController::statusFollowsTheStream()
{
    QFETCH(bool, coreExits);
    auto shell = startShell();
    tst::await(shell->toggleConnection());
    // Starting from connectedNode matters: the reconnect below ends in the plain connected line,
    // so the test can tell that the stream has moved the shell even though the status stays
    // connected.
    QCOMPARE(shell->line(), ShellController::Line::connectedNode);
    QTRY_VERIFY(TrayService::instance().connected());
    if (coreExits) {
        // The core ends without anyone asking for a disconnect. The line therefore has to be
        // disconnectedByStream, not the disconnectedByToggle that a press of the button gives.
        cores_->crashAll();
        QTRY_COMPARE(shell->status(), ShellStatus::disconnected);
        QCOMPARE(shell->line(), ShellController::Line::disconnectedByStream);
        QCOMPARE(shell->statusText(), QStringLiteral("未连接"));
        QVERIFY(!shell->isBusy());
        QTRY_VERIFY(!TrayService::instance().connected());
        // The toggle connects again rather than disconnecting.
        tst::await(shell->toggleConnection());
        QCOMPARE(shell->status(), ShellStatus::connected);
        QCOMPARE(cores_->startedCount(), 2);
    } else {
        // Made after the first connect, so that only changes caused by the routing change are
        // seen.
        QSignalSpy seen(shell.get(), &ShellController::changed);
        tst::await(V2rayService::instance().applyRoutingChange());
        QTRY_COMPARE(shell->line(), ShellController::Line::connected);
        QCOMPARE(shell->status(), ShellStatus::connected);
        QVERIFY(!seen.isEmpty());
        // Two starts but one running core: the first was ended and replaced, not left beside the
        // new one.
        QCOMPARE(cores_->startedCount(), 2);
        QCOMPARE(cores_->running().size(), 1);
        QVERIFY(TrayService::instance().connected());
    }
}

void TestShellController::failedDisconnectKeepsTheConnectionShown()
{
    auto shell = startShell();
    tst::await(shell->toggleConnection());
    QTRY_VERIFY(TrayService::instance().connected());

    // The core will not end.
    cores_->refuseToEnd = true;
    // Not awaited yet. The call has already run up to its first wait when it returns, so the state
    // in between can be checked before the outcome is known.
    auto disconnect = shell->toggleConnection();
    QVERIFY(shell->isBusy());
    QCOMPARE(shell->line(), ShellController::Line::disconnecting);
    QVERIFY(shell->holdsSession());
    tst::await(std::move(disconnect));
    // After a refused disconnect the shell must go on showing and holding the session, because the
    // core is still running. Reporting it as disconnected would leave the user with a live
    // connection and no button to end it.
    QCOMPARE(shell->line(), ShellController::Line::disconnectFailed);
    QCOMPARE(shell->statusText(), QStringLiteral("断开失败"));
    QVERIFY(shell->showsConnected());
    QVERIFY(shell->holdsSession());
    QCOMPARE(shell->lastTrayConnected(), true);
    // A wrong update would reach the tray only after a moment, so the test gives it time to arrive
    // before checking that nothing changed.
    tst::spin(30);
    QVERIFY(TrayService::instance().connected());
    QCOMPARE(cores_->running().size(), 1);

    // The next press tries again, and this time it ends.
    cores_->refuseToEnd = false;
    tst::await(shell->toggleConnection());
    QCOMPARE(shell->status(), ShellStatus::disconnected);
    QVERIFY(!shell->showsConnected());
    QVERIFY(!shell->holdsSession());
    QVERIFY(cores_->running().isEmpty());
    QTRY_VERIFY(!TrayService::instance().connected());
}

void TestShellController::shellGoingWhileConnectedDisconnectsAndTheTraySaysSo()
{
    auto shell = startShell();
    // The rest of the test reads the tray's menu and tooltip, which need the tray to be set up.
    QVERIFY(AppLifecycle::instance().trayReady());
    tst::await(shell->toggleConnection());
    QTRY_VERIFY(TrayService::instance().connected());
    QCOMPARE(connectionItem().key, QStringLiteral("disconnect"));

    // As at sign-out: the shell goes, and its disconnect reaches the tray without it.
    shell.reset();
    // Nobody holds the disconnect begun by the shell's destruction, so there is nothing to await
    // and the outcome is polled.
    QTRY_VERIFY(cores_->running().isEmpty());
    QTRY_VERIFY(!TrayService::instance().connected());
    QVERIFY2(tray_->toolTip().endsWith(QStringLiteral(" - 未连接")), qPrintable(tray_->toolTip()));
    QTRY_COMPARE(connectionItem().key, QStringLiteral("connect"));
    // No shell to connect with: the item is greyed, and a click does nothing.
    QVERIFY(!connectionItem().enabled);
    QVERIFY(!tray_->click(QStringLiteral("connect")));
    // A connect set off by the click would need a moment to start a core. The count of 1 after the
    // wait is the core from the first toggle.
    tst::spin(30);
    QCOMPARE(cores_->startedCount(), 1);
}

QTEST_MAIN(TestShellController)
#include "tst_shell_controller.moc"
