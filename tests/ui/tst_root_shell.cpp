#include "engine/v2ray_service.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "main/app_lifecycle.h"
#include "main/app_root.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "panel/client_links_service.h"
#include "platform/packaged_cores.h"
#include "platform/preferences.h"
#include "support/fake_core.h"
#include "support/fake_routing_lists.h"
#include "support/fake_web_view.h"
#include "support/local_ports.h"
#include "support/node_fixtures.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/browser/browser_screen.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/home/log_notice_dialog.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/nodes/speed_test_dialog.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/screens/shell/desktop_nav.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

class TestRootShell : public QObject {
    Q_OBJECT

private slots:
    void railKeysFindTheFiveActions();
    void railRowsOpenWhatTheirLabelsSay_data();
    void railRowsOpenWhatTheirLabelsSay();
    void pagesAreBuiltOnTheirFirstVisitAndKept();
    void pickerIsNotOpenedWhileBusyButTheSpeedTestIs();
    void paymentSelectsHomeWithoutTheDip();
    void browserOpensTheAnnouncement();
    void proxySettingsButtonOpensTheProxySettings();
    void inviteEntryOpensTheInviteScreen();
    void popupNoticeWaitsForTheEndOfStartUp();
    void trayThatFailsStopsTheStartUp();
    void videoOpensWithTheDefaultLinkWhenThePanelIsSlow();
    void homeKeepsTheConnectionWhileItsDisconnectRunsAndFails();
    void failedStartUpLoadsAreEachLogged();
};

namespace {
struct Shell {
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    RootShell* shell = nullptr;
    Shell()
    {
        AppLocalizations::installScope(&rig.window());
        // The panel's pop-up notice was seen already.
        Preferences::instance().setInt("last_read_notice_id", 2);
        shell = rig.show(new RootShell);
        QTRY_VERIFY(!shell->controller().initializing());
    }
    ~Shell()
    {
        // An account load still on its way would come back to the panel services of this run.
        if (auto* account = shell->findChild<AccountScreen*>())
            tst::waitFor([account] { return !account->controller()->loading(); });
    }
};
} // namespace

void TestRootShell::railKeysFindTheFiveActions()
{
    Shell s;
    for (const char* key : {"nav-nodes", "nav-speedtest", "nav-invite", "nav-browser", "nav-video"})
        QVERIFY2(s.shell->findChild<NavEntry*>(key), key);
    QCOMPARE(s.shell->nav()->entries().size(), 8);
    s.rig.shot("shell-rail");
}

void TestRootShell::railRowsOpenWhatTheirLabelsSay_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("target");
    QTest::newRow("connection") << "nav-connection"
                                << "连接控制"
                                << "tab connection";
    QTest::newRow("nodes") << "nav-nodes"
                           << "节点管理"
                           << "nodes";
    QTest::newRow("speed test") << "nav-speedtest"
                                << "测速"
                                << "speed test";
    QTest::newRow("plans") << "nav-plans"
                           << "订阅方案"
                           << "tab plans";
    QTest::newRow("account") << "nav-account"
                             << "账户信息"
                             << "tab account";
    QTest::newRow("invite") << "nav-invite"
                            << "邀请好友"
                            << "invite";
    QTest::newRow("browser") << "nav-browser"
                             << "公告 / 浏览器"
                             << "browser";
    QTest::newRow("video") << "nav-video"
                           << "视频"
                           << "video";
}

void TestRootShell::railRowsOpenWhatTheirLabelsSay()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    QFETCH(QString, target);
    Shell s;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* entry = s.shell->findChild<NavEntry*>(key);
    QVERIFY(entry);
    QTRY_COMPARE(entry->label(), label);
    QTest::mouseClick(entry, Qt::LeftButton);
    QWidget& window = s.rig.window();
    if (target.startsWith(u"tab ")) {
        const QStringList tabs {QStringLiteral("connection"), QStringLiteral("plans"), QStringLiteral("account")};
        QTRY_VERIFY(!s.shell->switching());
        QCOMPARE(int(s.shell->currentTab()), tabs.indexOf(target.mid(4)));
        QVERIFY(entry->selected());
    } else if (target == u"nodes") {
        QTRY_VERIFY(window.findChild<NodePickerSheet*>());
    } else if (target == u"speed test") {
        QTRY_VERIFY(window.findChild<SpeedTestDialog*>());
    } else if (target == u"invite") {
        QTRY_VERIFY(window.findChild<InviteScreen*>());
        s.rig.navigator().pop();
    } else {
        BrowserScreen* browser = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((browser = window.findChild<BrowserScreen*>()), 15000);
        QTRY_VERIFY(browser->ready());
        s.rig.navigator().pop();
    }
}

void TestRootShell::pagesAreBuiltOnTheirFirstVisitAndKept()
{
    Shell s;
    QVERIFY(!s.shell->page(ShellTab::plans));
    QVERIFY(!s.shell->page(ShellTab::account));
    // The selected tab again: nothing, not even the dip.
    s.shell->switchTab(ShellTab::connection);
    QVERIFY(!s.shell->switching());

    QTest::mouseClick(s.shell->nav()->entries().at(4), Qt::LeftButton);
    QVERIFY(s.shell->switching());
    QTRY_COMPARE(s.shell->currentTab(), ShellTab::account);
    QVERIFY(!s.shell->switching());
    QWidget* account = s.shell->page(ShellTab::account);
    QVERIFY(account);
    QVERIFY(!s.shell->page(ShellTab::plans));
    QVERIFY(s.shell->nav()->entries().at(4)->selected());
    QVERIFY(!s.shell->nav()->entries().at(0)->selected());

    // Two switches within the dip end on the later one; built pages stay.
    s.shell->switchTab(ShellTab::plans);
    s.shell->switchTab(ShellTab::connection);
    QTRY_COMPARE(s.shell->currentTab(), ShellTab::connection);
    QTest::qWait(80);
    QCOMPARE(s.shell->currentTab(), ShellTab::connection);
    QCOMPARE(s.shell->page(ShellTab::account), account);
    QVERIFY(s.shell->page(ShellTab::plans));
}

void TestRootShell::pickerIsNotOpenedWhileBusyButTheSpeedTestIs()
{
    Shell s;
    // A connect that cannot finish: the subscription never answers.
    s.rig.panel().on("GET", "/client/subscribe", [](const tst::PanelRequest&) { return tst::PanelReply::hang(); });
    auto toggle = s.shell->controller().toggleConnection();
    QVERIFY(s.shell->controller().isBusy());
    QTest::mouseClick(s.shell->findChild<NavEntry*>("nav-nodes"), Qt::LeftButton);
    QTest::qWait(50);
    QVERIFY(!s.rig.window().findChild<NodePickerSheet*>());
    QTest::mouseClick(s.shell->findChild<NavEntry*>("nav-speedtest"), Qt::LeftButton);
    QTRY_VERIFY(s.rig.window().findChild<SpeedTestDialog*>());
}

void TestRootShell::paymentSelectsHomeWithoutTheDip()
{
    Shell s;
    s.shell->switchTab(ShellTab::account);
    QTRY_COMPARE(s.shell->currentTab(), ShellTab::account);
    s.shell->handlePaid();
    QCOMPARE(s.shell->currentTab(), ShellTab::connection);
    QVERIFY(!s.shell->switching());
    QCOMPARE(s.shell->accountRefreshKey(), 1);
}

void TestRootShell::browserOpensTheAnnouncement()
{
    Shell s;
    QTest::mouseClick(s.shell->findChild<NavEntry*>("nav-browser"), Qt::LeftButton);
    BrowserScreen* browser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browser = s.rig.window().findChild<BrowserScreen*>()), 10000);
    QTRY_VERIFY(browser->ready());
    s.rig.navigator().pop();
}

void TestRootShell::proxySettingsButtonOpensTheProxySettings()
{
    Shell s;
    QTest::mouseClick(s.shell->findChild<TvTap*>("home-proxy-settings"), Qt::LeftButton);
    QTRY_VERIFY(s.rig.window().findChild<RoutingSettingsScreen*>());
    s.rig.navigator().pop();
}

void TestRootShell::inviteEntryOpensTheInviteScreen()
{
    Shell s;
    QTest::mouseClick(s.shell->findChild<NavEntry*>("nav-invite"), Qt::LeftButton);
    QTRY_VERIFY(s.rig.window().findChild<InviteScreen*>());
    s.rig.navigator().pop();
}

void TestRootShell::popupNoticeWaitsForTheEndOfStartUp()
{
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    AppLocalizations::installScope(&rig.window());
    // The start-up's node download takes a while; the loader shows meanwhile. Every download
    // waits, also one still retrying for a shell of an earlier test that reaches this panel.
    const QByteArray body = rig.panel().subscriptionBody;
    rig.panel().on("GET", "/client/subscribe",
        [body](const tst::PanelRequest&) { return tst::PanelReply::text(200, body).after(2500); });
    QElapsedTimer waited;
    waited.start();
    auto* shell = rig.show(new RootShell);
    // Never over the loader, however slowly this machine runs.
    while (shell->controller().initializing()) {
        QVERIFY(!rig.window().findChild<LogNoticeDialog*>());
        QVERIFY(waited.elapsed() < 20000);
        QTest::qWait(50);
    }
    // The loader showed for longer than a check started with the page would have waited.
    QVERIFY(waited.elapsed() >= 1500);
    QTRY_VERIFY(rig.window().findChild<LogNoticeDialog*>());
    // From the notices the start-up loaded: no second request.
    QCOMPARE(rig.panel().count("GET", "/user/notice/fetch"), 1);
}

void TestRootShell::trayThatFailsStopsTheStartUp()
{
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    AppLocalizations::installScope(&rig.window());
    rig.tray().setUnavailable(true);
    tst::LogCapture log;
    auto* shell = rig.show(new RootShell);
    QTRY_VERIFY_WITH_TIMEOUT(!shell->controller().initializing(), 10000);
    QVERIFY2(log.contains("Initialization failed: "), qPrintable(log.lines().join(u'\n')));
    // Closing the window still quits; nothing was preloaded; the page is usable.
    QVERIFY(!AppLifecycle::instance().trayReady());
    QCOMPARE(rig.panel().count("GET", "/client/subscribe"), 0);
    QVERIFY(shell->home()->isVisible());
    // Without a tray (a Linux desktop may have none) the pop-up notice still comes: the home page
    // asks for the notices itself, once.
    QTRY_VERIFY_WITH_TIMEOUT(rig.window().findChild<LogNoticeDialog*>(), 10000);
    QCOMPARE(rig.panel().count("GET", "/user/notice/fetch"), 1);
}

void TestRootShell::videoOpensWithTheDefaultLinkWhenThePanelIsSlow()
{
    Shell s;
    // The links never come: after its five seconds the entry opens the edition's default page.
    s.rig.panel().on(
        "GET", "/user/miniapp/edition/lumeno/links", [](const tst::PanelRequest&) { return tst::PanelReply::hang(); });
    s.rig.panel().on(
        "GET", "/user/clientLinks/announcement", [](const tst::PanelRequest&) { return tst::PanelReply::hang(); });
    QTest::mouseClick(s.shell->findChild<NavEntry*>("nav-video"), Qt::LeftButton);
    BrowserScreen* browser = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((browser = s.rig.window().findChild<BrowserScreen*>()), 15000);
    QTRY_VERIFY(browser->ready());
    QCOMPARE(s.rig.webViews().views().last()->loads().first(), QUrl(ClientLinksService::defaultVideoUrl()));
    s.rig.navigator().pop();
}

void TestRootShell::homeKeepsTheConnectionWhileItsDisconnectRunsAndFails()
{
    // The real engine over a stand-in core, so that a core that will not end can be had.
    tst::FakeCoreRunner cores;
    QTemporaryDir program;
    QVERIFY(tst::FakeCoreRunner::placeCore(program.path()));
    const CoreSearchPath noPackagedCores;
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    const Json share {{"v", "2"}, {"ps", "HK 01"}, {"add", "127.0.0.1"}, {"port", "443"},
        {"id", "b831381d-6324-4d53-ad4f-8cda48b30811"}, {"aid", "0"}, {"net", "tcp"}};
    rig.panel().subscriptionBody = tst::vmessLink(json::dumpBytes(share)).toUtf8().toBase64();
    rig.folders().locations().program = program.path();
    rig.folders().provide([&](AppRoot::Provided& p) {
        p.processRunner = &cores;
        p.coreSearchPath = &noPackagedCores;
        p.engineBasePort = tst::localPort();
    });
    AppLocalizations::installScope(&rig.window());
    Preferences::instance().setInt("last_read_notice_id", 2);
    QPointer<RootShell> shell = rig.show(new RootShell);
    QTRY_VERIFY(!shell->controller().initializing());
    HomeDashboard* home = shell->home();
    // Asked through the core's HTTP inbound, which answers for the page it is asked for.
    home->setProbeOptions({.urls = QStringList {QStringLiteral("http://127.0.0.1:%1/").arg(tst::closedPort())}});
    // Pinned before the connect: the counter then starts at a known time, however long a loaded
    // machine takes to find the exit address.
    tst::ClockOverride clock(QDateTime::currentMSecsSinceEpoch());
    tst::await(shell->controller().toggleConnection());
    QCOMPARE(shell->controller().status(), ShellStatus::connected);
    const QString exitAddress = QString::fromLatin1(cores.exitAddress);
    QTRY_COMPARE_WITH_TIMEOUT(home->exitAddressText(), exitAddress, 20000);
    const QString connectedLabel = home->stateLabel();
    clock.advance(65000);
    QTRY_COMPARE(home->sessionText(), QStringLiteral("00:01:05"));

    // While the disconnect runs, the connection still counts on from its start, with its address.
    cores.refuseToEnd = true;
    auto disconnect = shell->controller().toggleConnection();
    QCOMPARE(shell->controller().line(), ShellController::Line::disconnecting);
    QCOMPARE(home->sessionText(), QStringLiteral("00:01:05"));
    QCOMPARE(home->exitAddressText(), exitAddress);
    QCOMPARE(home->statusSlotText(), shell->controller().statusText());
    clock.advance(2000);
    tst::await(std::move(disconnect));

    // It failed: the connected look, the same counter and address, and the line under it.
    QCOMPARE(shell->controller().line(), ShellController::Line::disconnectFailed);
    QCOMPARE(home->stateLabel(), connectedLabel);
    QCOMPARE(home->button()->state(), ShieldCoreState::connected);
    QCOMPARE(home->sessionText(), QStringLiteral("00:01:07"));
    QCOMPARE(home->exitAddressText(), exitAddress);
    QVERIFY(!home->exitAddressLoading());
    QCOMPARE(home->statusSlotText(), shell->controller().statusText());

    // A disconnect that succeeds ends it all.
    cores.refuseToEnd = false;
    tst::await(shell->controller().toggleConnection());
    QCOMPARE(shell->controller().status(), ShellStatus::disconnected);
    QVERIFY(home->sessionText().isEmpty());
    QCOMPARE(home->exitAddressText(), l10n::tr(u"连接后显示"));
    delete shell.data();
    tst::await(V2rayService::instance().disconnect());
}

void TestRootShell::failedStartUpLoadsAreEachLogged()
{
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    AppLocalizations::installScope(&rig.window());
    rig.panel().reply("GET", "/user/notice/fetch", tst::PanelReply::json(500, Json {{"message", "公告维护中"}}));
    rig.panel().reply("GET", "/client/subscribe", tst::PanelReply::close());
    tst::LogCapture log;
    auto* shell = rig.show(new RootShell);
    QTRY_VERIFY_WITH_TIMEOUT(!shell->controller().initializing(), 10000);
    // Both loads of the start-up failed: each says so, the first one did not hide the second.
    const QStringList started = log.lines().filter(QRegularExpression(QStringLiteral("^Initialization failed: ")));
    QCOMPARE(started.size(), 2);
    QVERIFY2(started.contains(QStringLiteral("Initialization failed: 公告维护中")), qPrintable(started.join(u'\n')));
    // The home page's own try has the notice check's line, not one of the generic screen lines.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains(QStringLiteral("Fetching notice failed: 公告维护中")), 10000);
    QVERIFY(!rig.window().findChild<LogNoticeDialog*>());
}

QTEST_MAIN(TestRootShell)
#include "tst_root_shell.moc"
