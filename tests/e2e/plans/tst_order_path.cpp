// Buying a plan the way a person does, on the screen rig against the fake panel, signed in
// through the shell: the plans tab, a card, the order page, the payment link handed to the
// system, the confirmation, the success page and back home; and the ways an order goes otherwise.
#include "core/async.h"
#include "l10n/locale_controller.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "main/signed_in_shell.h"
#include "panel/api_config.h"
#include "platform/preferences.h"
#include "support/fake_routing_lists.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/plans/order_success_screen.h"
#include "ui/screens/plans/orders_screen.h"
#include "ui/screens/plans/plans_controller.h"
#include "ui/screens/plans/plans_screen.h"
#include "ui/screens/plans/redeem_gift_dialog.h"
#include "ui/screens/plans/unpaid_order_dialog.h"
#include "ui/screens/shell/desktop_nav.h"
#include "ui/screens/signin/auth_gate.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/drop_down.h"
#include "ui/widgets/glow_button.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

using tst::PanelReply;
using namespace std::chrono_literals;

namespace {

// A label that is missing or hidden reads as an empty string, so callers can poll for a text
// before the page has built or shown the label.
QString text(QWidget* root, const char* key)
{
    auto* l = root->findChild<QLabel*>(QString::fromLatin1(key));
    return l && l->isVisible() ? l->text() : QString();
}

// Each test builds its own Path, so the request counts and refresh counts it compares start from a
// new rig. The order of members matters: lists is built from rig.panel(), so rig has to come
// first, and it is destroyed last.
struct Path {
    tst::ScreenRig rig;
    tst::FakeRoutingLists lists {rig.panel()};
    AuthGate* gate = nullptr;
    RootShell* shell = nullptr;

    // Signed in on the sign-in screen, or with the sign-in stored from before.
    explicit Path(bool signInOnScreen = false)
        : rig({.signedIn = !signInOnScreen})
    {
        // The checks compare Chinese labels, so the language is set before the gate builds its
        // first page.
        tst::await(LocaleController::setCode(QStringLiteral("zh")));
        // The panel's pop-up notice was seen already.
        Preferences::instance().setInt("last_read_notice_id", 2);
        // The gate's waits are replaced by a delay of zero length, so a test does not sit through
        // their real duration.
        gate = rig.show(new AuthGate(
            {.wait = [](std::chrono::milliseconds) { return async::delay({}); }, .shell = createSignedInShell}));
        if (signInOnScreen) {
            [&] { QTRY_COMPARE(gate->page(), AuthGate::Page::signIn); }();
            QWidget* screen = gate->currentPage();
            // The name and password come from the fake panel's own account, so what is typed
            // matches what the panel knows.
            QTest::keyClicks(screen->findChild<TvField*>("login-identifier-field")->input(), rig.panel().account.email);
            QTest::keyClicks(
                screen->findChild<TvField*>("login-password-field")->input(), rig.panel().account.password);
            screen->findChild<ActionButton*>("login-submit")->activate();
        }
        // Both ways of signing in meet here: a stored sign-in gets to the shell by itself, a typed
        // one after the submit above.
        [&] { QTRY_COMPARE(gate->page(), AuthGate::Page::shell); }();
        shell = qobject_cast<RootShell*>(gate->currentPage());
        // The cast gives null for a page of another type, so the pointer is checked before it is
        // used. Waiting for the end of initialization keeps start-up work from mixing with what a
        // test does next.
        [&] {
            QVERIFY(shell);
            QTRY_VERIFY(!shell->controller().initializing());
        }();
        // Shortened before an order page is opened, so tests that need several payment checks get
        // them within moments.
        shell->setOrderPollInterval(20ms);
    }

    // The plans tab through the rail, then the card of the plan at `index`.
    OrdersScreen* openOrder(int index = 0)
    {
        OrdersScreen* page = nullptr;
        // The QTest macros leave with a bare return, which a function returning a pointer cannot
        // contain; the lambda takes that return. If a check fails before the order page is
        // reached, the result is null.
        [&] {
            tst::tap(shell->nav()->entries().at(3));
            QTRY_COMPARE(shell->currentTab(), ShellTab::plans);
            auto* plans = qobject_cast<PlansScreen*>(shell->page(ShellTab::plans));
            QVERIFY(plans);
            TvTap* card = nullptr;
            // The assignment sits inside the retried condition, so the search is repeated until
            // the plans are loaded and the card exists. Index 0 looks for "plan-card-0".
            QTRY_VERIFY((card = plans->findChild<TvTap*>(QStringLiteral("plan-card-%1").arg(index))));
            QTRY_VERIFY(card->isVisible());
            tst::tap(card);
            QTRY_VERIFY((page = qobject_cast<OrdersScreen*>(rig.navigator().currentPage())));
            // The page counts as ready when its transition has ended and the payment methods are
            // there; callers tap a method or the buy button straight away.
            QTRY_VERIFY(!rig.navigator().isAnimating());
            QTRY_VERIFY(page->controller()->methods());
        }();
        return page;
    }

    // Returns right after the tap without waiting for the order to be placed, so callers poll for
    // the outcome they expect.
    void buy(OrdersScreen* page)
    {
        auto* buy = page->findChild<GlowButton*>("orders-buy");
        QTRY_VERIFY(buy->hasAction());
        tst::tap(buy);
    }

    // The success page once the order is seen paid.
    OrderSuccessScreen* success()
    {
        // Stays null if the success page does not come in time. The transition is waited for as
        // well, because callers tap or go back on this page next.
        OrderSuccessScreen* page = nullptr;
        [&] {
            QTRY_VERIFY((page = qobject_cast<OrderSuccessScreen*>(rig.navigator().currentPage())));
            QTRY_VERIFY(!rig.navigator().isAnimating());
        }();
        return page;
    }

    // The panel makes up the trade number, so it can be read only after an order was placed. This
    // takes the first order in the panel's list whatever its state, and gives an empty string when
    // there is none.
    QString pendingTradeNo() { return rig.panel().orders.isEmpty() ? QString() : rig.panel().orders.first().tradeNo; }
};

} // namespace

class TestOrderPath : public QObject {
    Q_OBJECT

private slots:
    void payWithTheRedirectMethodAndStart();
    void unpaidOrderBlocksANewOne();
    void confirmationOutcomes_data();
    void confirmationOutcomes();
    void paidThenBackStillRefreshesTheAccount();
    void refusedPaymentLinkIsNotOpened_data();
    void refusedPaymentLinkIsNotOpened();
    void checkoutRouteOfTheShell();
    void redeemedGiftCardRefreshesTheAccount();
};

void TestOrderPath::payWithTheRedirectMethodAndStart()
{
    Path path(true);
    auto& panel = path.rig.panel();
    OrdersScreen* order = path.openOrder(0);
    QCOMPARE(text(order, "orders-plan-name"), QStringLiteral("基础套餐"));
    auto* period = order->findChild<DropDown*>("orders-period");
    // findData gives -1 for a missing period; asking for more than 0 also rules out the first
    // entry, so the selection below moves away from the top of the list.
    const int yearly = period->findData(QStringLiteral("year_price"));
    QVERIFY(yearly > 0);
    period->setCurrentIndex(yearly);
    // setCurrentIndex does not emit activated, which a combo box keeps for a choice made by the
    // user, so the test emits it itself.
    emit period->activated(yearly);
    tst::tap(order->findChild<TvTap*>("orders-method-2"));
    // Taken before buying, as the baseline for the last check: the account tab must cause a
    // request beyond this count.
    const int subscribesBefore = panel.count("GET", "/user/getSubscribe");
    path.buy(order);

    QTRY_COMPARE(path.rig.urlLauncher().launched().size(), 1);
    const QString tradeNo = path.pendingTradeNo();
    QCOMPARE(path.rig.urlLauncher().launched().first().toString(),
        QStringLiteral("https://pay.example.invalid/submit?trade=") + tradeNo);
    // The order carries the period's key, not its label: "year_price" is sent here, while the
    // success page shows 年付.
    const tst::PanelRequest saved = panel.requestsTo("/user/order/save").first();
    QCOMPARE(saved.text("period"), QStringLiteral("year_price"));
    QCOMPARE(panel.requestsTo("/user/order/checkout").first().text("method"), QStringLiteral("2"));
    QTRY_COMPARE(text(order, "orders-status"), QStringLiteral("正在确认支付结果..."));

    // The provider tells the panel; the next check sees it.
    panel.payOrder(tradeNo);
    OrderSuccessScreen* success = path.success();
    QCOMPARE(text(success, "success-plan"), QStringLiteral("基础套餐"));
    QCOMPARE(text(success, "success-period"), QStringLiteral("年付"));
    // The number is compared through the accessible description, so the check does not depend on
    // how the label displays it.
    QCOMPARE(success->findChild<QLabel*>("success-trade-no")->accessibleDescription(), tradeNo);
    // The value is kept rather than fixed, since the test needs just two facts: payment raised it
    // at least once, and closing the success page raises it further.
    const int raisedOnPayment = path.shell->accountRefreshKey();
    QVERIFY(raisedOnPayment >= 1);

    tst::tap(success->findChild<GlowButton*>("success-start"));
    QTRY_COMPARE(path.rig.navigator().currentPage(), path.gate);
    QTRY_VERIFY(!path.rig.navigator().isAnimating());
    // findChildren also finds hidden pages, so the closed ones must really have left the window
    // before the search below.
    path.rig.settle();
    QVERIFY(path.rig.window().findChildren<OrdersScreen*>().isEmpty());
    QCOMPARE(path.shell->currentTab(), ShellTab::connection);
    QVERIFY(path.shell->accountRefreshKey() > raisedOnPayment);
    // The account tab, first opened now, reads past the caches filled before the payment.
    tst::tap(path.shell->nav()->entries().at(4));
    QTRY_COMPARE(path.shell->currentTab(), ShellTab::account);
    QTRY_VERIFY(panel.count("GET", "/user/getSubscribe") > subscribesBefore);
}

void TestOrderPath::unpaidOrderBlocksANewOne()
{
    Path path;
    auto& panel = path.rig.panel();
    const tst::FakePanel::Order waiting {
        QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 0, 2};
    // The waiting order is in place before the order page opens, so the purchase runs into it.
    panel.orders = {waiting};
    OrdersScreen* order = path.openOrder(0);
    path.buy(order);
    UnpaidOrderDialog* dialog = nullptr;
    QTRY_VERIFY((dialog = order->unpaidDialog()));
    QTRY_VERIFY(dialog->isVisible());
    // The dialog describes the waiting order, not the card just chosen: card 0 is 基础套餐, yet 高级套餐
    // is shown. Amounts are in hundredths, so 30000 reads ¥300.
    QCOMPARE(text(dialog, "orders-unpaid-plan"), QStringLiteral("高级套餐"));
    QCOMPARE(text(dialog, "orders-unpaid-amount"), QStringLiteral("¥300"));
    tst::tap(dialog->cancelButton());
    QTRY_COMPARE(text(order, "orders-status"), QStringLiteral("订单已取消，请重新购买"));
    const auto cancels = panel.requestsTo("/user/order/cancel");
    // One cancel request, for the waiting order's number, and no payment link: cancelling does not
    // carry on with the new purchase by itself.
    QCOMPARE(cancels.size(), 1);
    QCOMPARE(cancels.first().text("trade_no"), waiting.tradeNo);
    QVERIFY(path.rig.urlLauncher().launched().isEmpty());
}

void TestOrderPath::confirmationOutcomes_data()
{
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cancelled on the panel") << true;
    QTest::newRow("a failed check in the middle") << false;
}

void TestOrderPath::confirmationOutcomes()
{
    QFETCH(bool, cancelled);
    Path path;
    auto& panel = path.rig.panel();
    // The scripted answers are used in order. In the first case 0 keeps the page waiting and 2
    // ends it as cancelled; in the other a server error stands between two answers of 0.
    if (cancelled)
        panel.script("GET", "/user/order/check", {panel.ok(0), panel.ok(2)});
    else
        panel.script(
            "GET", "/user/order/check", {panel.ok(0), panel.fail(QStringLiteral("服务器错误"), 500), panel.ok(0)});
    OrdersScreen* order = path.openOrder(1);
    path.buy(order);
    if (cancelled) {
        QTRY_COMPARE(text(order, "orders-status"), QStringLiteral("订单已取消，请重新购买"));
        // Exactly two checks, with polling off, show that the cancelled answer ended the loop; the
        // refresh count stays 0 because nothing was paid.
        QCOMPARE(panel.count("GET", "/user/order/check"), 2);
        QVERIFY(!order->controller()->polling());
        QCOMPARE(path.shell->accountRefreshKey(), 0);
        return;
    }
    // A third check proves that polling outlived the failed second one. More may have come by now
    // at the short interval, hence "at least". The order is paid only after that, so success comes
    // from a later check.
    QTRY_VERIFY(panel.count("GET", "/user/order/check") >= 3);
    panel.payOrder(path.pendingTradeNo());
    OrderSuccessScreen* success = path.success();
    QCOMPARE(text(success, "success-plan"), QStringLiteral("高级套餐"));
}

void TestOrderPath::paidThenBackStillRefreshesTheAccount()
{
    Path path;
    auto& panel = path.rig.panel();
    // This reply is fixed, so the first check already reports the order as paid.
    panel.reply("GET", "/user/order/check", panel.ok(1));
    OrdersScreen* order = path.openOrder(0);
    path.buy(order);
    path.success();
    // Back from the success page leaves the order page; back again leaves it too.
    path.rig.navigator().maybePop();
    QTRY_COMPARE(path.rig.navigator().currentPage(), order);
    QTRY_VERIFY(!order->controller()->polling());
    // The first transition has to end before going back again, so that the second step acts on the
    // order page.
    QTRY_VERIFY(!path.rig.navigator().isAnimating());
    path.rig.navigator().maybePop();
    QTRY_COMPARE(path.rig.navigator().currentPage(), path.gate);
    // Two pages were closed, but the count is 1: leaving this way does not add a second refresh,
    // unlike the start button.
    QCOMPARE(path.shell->accountRefreshKey(), 1);
    // No "开始使用": the plans tab stays.
    QCOMPARE(path.shell->currentTab(), ShellTab::plans);
}

void TestOrderPath::refusedPaymentLinkIsNotOpened_data()
{
    QTest::addColumn<QByteArray>("answer");
    // "httpx" begins with "http", so a check of the first letters alone would let it through.
    QTest::newRow("httpx") << QByteArray(R"({"type":1,"data":"httpx://pay.example.invalid/submit"})");
    // The longer raw string delimiter is needed because the text itself contains a closing bracket
    // followed by a quote, which would end the plain form.
    QTest::newRow("javascript") << QByteArray(R"x({"type":1,"data":"javascript:alert(1)"})x");
}

void TestOrderPath::refusedPaymentLinkIsNotOpened()
{
    QFETCH(QByteArray, answer);
    Path path;
    auto& panel = path.rig.panel();
    // The request itself succeeds with status 200, so the refusal rests on the link inside the
    // answer.
    panel.reply("POST", "/user/order/checkout", PanelReply::raw(200, answer, "application/json"));
    OrdersScreen* order = path.openOrder(0);
    path.buy(order);
    QTRY_COMPARE(text(order, "orders-status"), QStringLiteral("支付异常: 支付请求失败"));
    QVERIFY(path.rig.urlLauncher().asked().isEmpty());
    QVERIFY(path.rig.urlLauncher().launched().isEmpty());
    // No check was sent either: a refused link stops the order before polling begins.
    QCOMPARE(panel.count("GET", "/user/order/check"), 0);
}

void TestOrderPath::checkoutRouteOfTheShell()
{
    Path path;
    auto& panel = path.rig.panel();
    panel.reply("GET", "/user/order/check", panel.ok(1));
    const Plan plan
        = Plan::fromJson(Json {{"id", 2}, {"name", "高级套餐"}, {"transfer_enable", 300}, {"month_price", 3000}});
    // Left by back: the account is refreshed once.
    path.shell->openCheckout(plan);
    OrdersScreen* order = nullptr;
    QTRY_VERIFY((order = qobject_cast<OrdersScreen*>(path.rig.navigator().currentPage())));
    QTRY_VERIFY(!path.rig.navigator().isAnimating());
    path.rig.navigator().maybePop();
    QTRY_COMPARE(path.shell->accountRefreshKey(), 1);

    // Paid: home is selected underneath at once, and closing raises the refresh again.
    path.shell->switchTab(ShellTab::plans);
    // Moving to the plans tab first makes the later check for the connection tab show a real
    // change.
    QTRY_COMPARE(path.shell->currentTab(), ShellTab::plans);
    path.shell->openCheckout(plan);
    // order still points to the page that was left; the retried assignment replaces it once the
    // new page is current.
    QTRY_VERIFY((order = qobject_cast<OrdersScreen*>(path.rig.navigator().currentPage())));
    QTRY_VERIFY(order->controller()->methods());
    path.buy(order);
    OrderSuccessScreen* success = path.success();
    // Compared without retrying, since the tab must already have changed while the success page is
    // still open. The count is 2: one from going back earlier, one from this payment. Closing
    // makes it 3.
    QCOMPARE(path.shell->currentTab(), ShellTab::connection);
    QCOMPARE(path.shell->accountRefreshKey(), 2);
    tst::tap(success->findChild<GlowButton*>("success-start"));
    QTRY_COMPARE(path.rig.navigator().currentPage(), path.gate);
    QTRY_COMPARE(path.shell->accountRefreshKey(), 3);
}

void TestOrderPath::redeemedGiftCardRefreshesTheAccount()
{
    Path path;
    tst::tap(path.shell->nav()->entries().at(3));
    QTRY_COMPARE(path.shell->currentTab(), ShellTab::plans);
    auto* plans = qobject_cast<PlansScreen*>(path.shell->page(ShellTab::plans));
    QVERIFY(plans);
    TvTap* redeem = nullptr;
    QTRY_VERIFY((redeem = plans->findChild<TvTap*>("plans-redeem")) && redeem->isVisible());
    tst::tap(redeem);
    RedeemGiftDialog* dialog = nullptr;
    // Searched for from the window, as the dialog need not be a child of the plans page.
    QTRY_VERIFY((dialog = path.rig.window().findChild<RedeemGiftDialog*>()));
    dialog->field()->input()->setText(QStringLiteral("GIFT-2024-OK"));
    tst::tap(dialog->findChild<TvTap*>("gift-redeem"));
    QTRY_COMPARE(path.rig.snackBars().currentText(), QStringLiteral("兑换成功"));
    QTRY_COMPARE(path.shell->accountRefreshKey(), 1);
    // The plans are read again (started before the refresh was raised); nothing is left in
    // flight when the test's services go.
    QTRY_VERIFY(!plans->controller()->loading());
    path.rig.settle();
}

QTEST_MAIN(TestOrderPath)
#include "tst_order_path.moc"
