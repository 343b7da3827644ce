// Every page at the window's smallest size (800 × 600), in both languages: the shots are for a
// person to look at (build/screens/min-*.png), and the overlaps and cut texts found there are
// checked.
#include "core/async.h"
#include "core/json.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "panel/plan.h"
#include "platform/preferences.h"
#include "routing/routing_store.h"
#include "support/fake_routing_lists.h"
#include "support/local_ports.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/account/account_security_screen.h"
#include "ui/screens/browser/browser_screen.h"
#include "ui/screens/finance/finance_center_screen.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/screens/legal/legal_page.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/nodes/speed_test_dialog.h"
#include "ui/screens/plans/order_success_screen.h"
#include "ui/screens/promo/promotion_center_screen.h"
#include "ui/screens/routing/custom_rules_screen.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/screens/signin/auth_screen.h"
#include "ui/screens/signin/login_info_panel.h"
#include "ui/screens/splash/splash_v15.h"
#include "ui/screens/tv/tv_login_scan_screen.h"
#include "ui/widgets/fade_in_widget.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>

#include <algorithm>
#include <cmath>

namespace {

// Shared by every test here, so all of them measure the same window.
const QSize minimum(800, 600);

// Builds a share link: the scheme followed by the Base64 of a JSON object. The name goes into the
// JSON unescaped, so it must hold no quotes, backslashes or line breaks.
QString vmessLink(const QString& name, int port)
{
    const QString json = QStringLiteral(
        R"({"v":"2","ps":"%1","add":"127.0.0.1","port":"%2","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"tcp","type":"none","host":"","path":"","tls":""})")
                             .arg(name)
                             .arg(port);
    // The JSON is encoded as UTF-8 first, which keeps flags and Chinese names whole; the Base64
    // text itself is plain ASCII, so reading it as Latin-1 loses nothing.
    return QStringLiteral("vmess://") + QString::fromLatin1(json.toUtf8().toBase64());
}

// Nodes on loopback ports that nothing listens on: the speed test measures only this machine.
QByteArray loopbackSubscription()
{
    QStringList links;
    const QStringList names {QStringLiteral("🇭🇰 HK 01 香港高速节点"), QStringLiteral("🇯🇵 JP 02 东京"),
        QStringLiteral("🇺🇸 US 03 Los Angeles Premium"), QStringLiteral("🇸🇬 SG 04 新加坡")};
    for (int i = 0; i < names.size(); ++i)
        links << vmessLink(names[i], tst::localPort());
    // The list is encoded a second time: each link already carries Base64, and the lines joined
    // together are wrapped in Base64 again as the subscription body.
    return links.join(u'\n').toUtf8().toBase64();
}

// Goes through the JSON reader rather than setting fields, so the checkout and order pages get a
// plan built by Plan's own parsing.
Plan samplePlan()
{
    return Plan::fromJson(
        Json {{"id", 1}, {"name", "基础套餐"}, {"content", "高速节点 流媒体解锁"}, {"transfer_enable", 100},
            {"month_price", 1500}, {"quarter_price", 4000}, {"year_price", 15000}, {"reset_price", 500}});
}

// Gives a widget's rectangle in the coordinates of page, so widgets with different parents can be
// compared. QWidget::mapTo needs page to be an ancestor of w.
QRect inPage(QWidget* w, QWidget* page)
{
    return QRect(w->mapTo(page, QPoint(0, 0)), w->size());
}

} // namespace

class TestMinimumWindow : public QObject {
    Q_OBJECT

private slots:
    void pages_data();
    void pages();
    void homeCornersLeaveTheContentFree_data();
    void homeCornersLeaveTheContentFree();
    void signInSidePanelFitsItsWidth_data();
    void signInSidePanelFitsItsWidth();
};

void TestMinimumWindow::pages_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("language");
    // These names select the branches in pages(). Only "home" has no branch there, because the
    // shell is pictured as it starts; any other name without a branch would quietly give a picture
    // of the home page too. Twenty names in two languages make 40 rows, tagged like "splash-zh".
    const QStringList pages {"splash", "sign-in", "sign-in-register", "home", "plans", "account", "node-picker",
        "speed-test", "browser", "proxy-settings", "custom-rules", "invite", "finance", "promotion", "account-security",
        "privacy", "terms", "checkout", "order-success", "tv-scan"};
    for (const QString& page : pages)
        for (const char* language : {"zh", "en"})
            QTest::newRow(qPrintable(page + u'-' + QLatin1String(language))) << page << QString::fromLatin1(language);
}

// Brings one page up, waits for it to come to rest and takes its picture. The layout itself is not
// judged here: a row fails only when something it waits for does not come.
void TestMinimumWindow::pages()
{
    QFETCH(QString, page);
    QFETCH(QString, language);
    // The prefix covers both "sign-in" and "sign-in-register".
    const bool signedOut = page == u"splash" || page.startsWith(u"sign-in");
    tst::ScreenRig rig({.signedIn = !signedOut, .size = minimum});
    tst::FakeRoutingLists lists {rig.panel()};
    // The subscription and the language are in place before any screen is built, so the first load
    // and the first layout already use them.
    rig.panel().subscriptionBody = loopbackSubscription();
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig.window());
    Preferences::instance().setInt("last_read_notice_id", 2);
    tst::await(RoutingStore::instance().load());

    if (page == u"splash") {
        rig.show(new SplashV15);
        QTest::qWait(1200);
    } else if (page.startsWith(u"sign-in")) {
        auto* screen = rig.show(new AuthScreen({}));
        // The count shows that the request has arrived, not that its answer is laid out; the fixed
        // wait further down leaves time for that.
        QTRY_COMPARE(rig.panel().count(QStringLiteral("GET"), QStringLiteral("/guest/clientLinks/loginPanel")), 1);
        if (page == u"sign-in-register")
            screen->controller().setMode(AuthMode::registration);
        QTest::qWait(700);
    } else {
        auto* shell = rig.show(new RootShell);
        // The branches below drive the shell, so its start-up has to be over first.
        QTRY_VERIFY_WITH_TIMEOUT(!shell->controller().initializing(), 10000);
        Navigator& nav = rig.navigator();
        if (page == u"plans" || page == u"account") {
            shell->switchTab(page == u"plans" ? ShellTab::plans : ShellTab::account);
            QTRY_COMPARE(shell->currentTab(), page == u"plans" ? ShellTab::plans : ShellTab::account);
        } else if (page == u"node-picker") {
            shell->open("nav-nodes");
            NodePickerSheet* sheet = nullptr;
            // The macro evaluates its expression again on each try, so the assignment inside it
            // looks the sheet up anew until it exists and leaves the pointer set for the next
            // line.
            QTRY_VERIFY((sheet = rig.window().findChild<NodePickerSheet*>()));
            QTRY_VERIFY(!sheet->loading());
        } else if (page == u"speed-test") {
            shell->open("nav-speedtest");
            SpeedTestDialog* dialog = nullptr;
            QTRY_VERIFY((dialog = rig.window().findChild<SpeedTestDialog*>()));
            // Both flags must be clear: the list has to be fetched and the measuring finished, or
            // the picture would show rows still waiting for a result.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog->loading() && !dialog->running(), 20000);
        } else if (page == u"browser") {
            shell->open("nav-browser");
            BrowserScreen* browser = nullptr;
            QTRY_VERIFY_WITH_TIMEOUT((browser = rig.window().findChild<BrowserScreen*>()), 10000);
            QTRY_VERIFY(browser->ready());
        } else if (page == u"proxy-settings") {
            shell->openProxySettings();
            QTRY_VERIFY(rig.window().findChild<RoutingSettingsScreen*>());
        } else if (page == u"custom-rules") {
            // The task that push returns is not awaited, here and in the branches below: the test
            // goes on to the picture while the page is open.
            async::fireAndForget(nav.push(new CustomRulesScreen(RuleAction::direct)), QStringLiteral("[Test]"));
        } else if (page == u"invite") {
            shell->open("nav-invite");
        } else if (page == u"finance") {
            async::fireAndForget(nav.push(new FinanceCenterScreen(12300)), QStringLiteral("[Test]"));
        } else if (page == u"promotion") {
            async::fireAndForget(nav.push(new PromotionCenterScreen), QStringLiteral("[Test]"));
        } else if (page == u"account-security") {
            async::fireAndForget(nav.push(new AccountSecurityScreen), QStringLiteral("[Test]"));
        } else if (page == u"privacy") {
            async::fireAndForget(nav.push(new PrivacyScreen), QStringLiteral("[Test]"));
        } else if (page == u"terms") {
            async::fireAndForget(nav.push(new TosScreen), QStringLiteral("[Test]"));
        } else if (page == u"checkout") {
            shell->openCheckout(samplePlan());
        } else if (page == u"order-success") {
            // The period is given by the key that samplePlan() uses for its monthly price.
            async::fireAndForget(nav.push(new OrderSuccessScreen(samplePlan(), QStringLiteral("month_price"),
                                     QStringLiteral("2026121906300012345678"))),
                QStringLiteral("[Test]"));
        } else if (page == u"tv-scan") {
            async::fireAndForget(nav.push(new TvLoginScanScreen), QStringLiteral("[Test]"));
        }
        // Loads, entrances and page transitions end.
        QTest::qWait(1500);
    }
    rig.settle();
    rig.shot(QStringLiteral("min-") + page + u'-' + language);
}

void TestMinimumWindow::homeCornersLeaveTheContentFree_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("connected");
    for (const char* language : {"zh", "en"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1 disconnected").arg(language))) << language << false;
        QTest::newRow(qPrintable(QStringLiteral("%1 connected").arg(language))) << language << true;
    }
}

void TestMinimumWindow::homeCornersLeaveTheContentFree()
{
    QFETCH(QString, language);
    QFETCH(bool, connected);
    tst::ScreenRig rig({.size = minimum});
    tst::FakeRoutingLists lists {rig.panel()};
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig.window());
    Preferences::instance().setInt("last_read_notice_id", 2);
    auto* shell = rig.show(new RootShell);
    QTRY_VERIFY_WITH_TIMEOUT(!shell->controller().initializing(), 10000);
    HomeDashboard* home = shell->home();
    // Positions are read only after the entrance has finished, so that the rectangles below are
    // those of the page at rest.
    QTRY_COMPARE(home->entrance()->phase(), FadeInWidget::Phase::shown);
    // The probe is pointed at a local port, so the test does not depend on an outside address
    // service.
    home->setProbeOptions({.urls = QStringList {QStringLiteral("http://127.0.0.1:%1/").arg(tst::localPort())}});
    // Taken while disconnected, to be compared with the same card's place once connected.
    const QRect before = inPage(home->findChild<QWidget*>("home-node-card"), home);
    if (connected) {
        // The connected state is set on the page directly.
        home->setValues({.isConnected = true, .statusText = {}, .nodeName = QStringLiteral("🇭🇰 HK 01 香港高速节点")});
        // No engine runs here: the probe ends with the longest text the card has, the retry line.
        QTRY_VERIFY_WITH_TIMEOUT(!home->exitAddressLoading(), 30000);
        rig.settle();
        // The counter's line was kept free: nothing moves when it appears.
        QCOMPARE(inPage(home->findChild<QWidget*>("home-node-card"), home), before);
    }
    // For the effects switch its parent is measured, so whatever shares that parent with the
    // switch counts as part of the corner.
    const QList<QWidget*> corners {home->findChild<TvTap*>("home-proxy-settings"),
        home->findChild<QWidget*>("home-effects-switch")->parentWidget()};
    const QList<QWidget*> content {
        home->findChild<QWidget*>("home-node-card"), home->findChild<QWidget*>("home-ip-card")};
    // The round button: its disc, not the square around it.
    const QRect box = inPage(home->button(), home);
    // Only the centre of the button's box is used; the disc's radius comes from the next line,
    // 0.56 × 220 = 123.2 px.
    const QPointF centre = QRectF(box).center();
    const qreal radius = 0.56 * 220;
    for (QWidget* corner : corners) {
        QVERIFY(corner && corner->isVisible());
        const QRect r = inPage(corner, home);
        for (QWidget* w : content)
            QVERIFY2(!r.intersects(inPage(w, home)),
                qPrintable(corner->objectName() + QStringLiteral(" over ") + w->objectName()));
        // Distance from the disc's centre to the nearest point of the corner, one axis at a time;
        // it is 0 on an axis where the centre lies within the corner's span. With the centre at x
        // = 400 and a corner from 20 to 119, the terms are -380, 0 and 281, so dx is 281.
        const qreal dx = std::max({qreal(r.left()) - centre.x(), 0.0, centre.x() - r.right()});
        const qreal dy = std::max({qreal(r.top()) - centre.y(), 0.0, centre.y() - r.bottom()});
        // The straight-line distance lets a corner reach into the square around the disc without
        // touching the disc: dx = 90 and dy = 90 give about 127.3, which is more than 123.2 and
        // passes.
        QVERIFY2(std::hypot(dx, dy) > radius, qPrintable(corner->objectName() + QStringLiteral(" over the button")));
    }
    // Nothing is pushed out of the page.
    for (QWidget* w : content)
        QVERIFY(home->rect().contains(inPage(w, home)));
    // The picture comes last, so a row that fails a check above returns before taking one.
    rig.shot(QStringLiteral("min-home-") + (connected ? "connected-" : "disconnected-") + language);
}

void TestMinimumWindow::signInSidePanelFitsItsWidth_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

// Checks the side panel in two ways: its content is no wider than the visible part of its scroll
// area, and each section title has room for its whole text.
void TestMinimumWindow::signInSidePanelFitsItsWidth()
{
    QFETCH(QString, language);
    tst::ScreenRig rig({.signedIn = false, .size = minimum});
    tst::await(LocaleController::setCode(language));
    AppLocalizations::installScope(&rig.window());
    auto* screen = rig.show(new AuthScreen({}));
    // The panel is looked at only after its data has been asked for and the window has settled.
    QTRY_COMPARE(rig.panel().count(QStringLiteral("GET"), QStringLiteral("/guest/clientLinks/loginPanel")), 1);
    rig.settle();
    auto* panel = screen->findChild<LoginInfoPanel*>();
    QVERIFY(panel);
    auto* scroll = panel->findChild<QScrollArea*>();
    QVERIFY(scroll);
    // No part of the content lies beyond the panel's right edge.
    QVERIFY2(scroll->widget()->width() <= scroll->viewport()->width(),
        qPrintable(QStringLiteral("%1 > %2").arg(scroll->widget()->width()).arg(scroll->viewport()->width())));
    for (auto* title : panel->findChildren<QLabel*>("login-info-section-title")) {
        // Measured against the viewport, the part of the scroll area that is seen, since the
        // widget inside it may be wider.
        const QRect r = inPage(title, scroll->viewport());
        QVERIFY(r.right() <= scroll->viewport()->width());
        // A title can end inside the edge and still be cut, when its label was squeezed narrower
        // than its words. So the width of the text set on one line is compared with the label's
        // own width.
        QVERIFY(title->fontMetrics().horizontalAdvance(title->text()) <= title->width());
    }
}

QTEST_MAIN(TestMinimumWindow)
#include "tst_minimum_window.moc"
