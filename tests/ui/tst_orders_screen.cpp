// The order page on the screen rig against the fake panel: the periods and method chips it shows,
// the no-plan card, the status line of each outcome, the unpaid-order dialog, and the gallery.
#include "core/completion.h"
#include "l10n/locale_controller.h"
#include "support/gallery.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/plans/orders_screen.h"
#include "ui/screens/plans/unpaid_order_dialog.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/drop_down.h"
#include "ui/widgets/glow_button.h"
#include "ui/widgets/styled_label.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

// Qt Test keeps table columns as QVariant, so Json must be a declared meta type before
// unpaidDialogShowsTheOrder can use addColumn<Json> and QFETCH(Json, ...). The macro has to stand
// at global scope, outside the anonymous namespace below.
Q_DECLARE_METATYPE(Json)

using tst::PanelReply;
using namespace std::chrono_literals;

namespace {

// The constructor waits until the language is set, so a page built later through open() starts in
// it. Tests that pass no language run in Chinese, which is why they compare against Chinese text.
struct Rig : tst::ScreenRig {
    explicit Rig(const QString& language = QStringLiteral("zh")) { tst::await(LocaleController::setCode(language)); }
    // A payment link that no program opens (with a trade number to copy), and an order that stays
    // unpaid.
    void payLinkWithoutAProgram()
    {
        urlLauncher().failLaunches(true);
        panel().reply("POST", "/user/order/checkout",
            PanelReply::raw(200, R"({"data":"https://pay.example.invalid/cashier?trade=202406151200000000042&t=9f3a"})",
                "application/json"));
        // An answer of 0 means not paid yet. It is repeated for each check, so the page goes on
        // confirming until its limit or until the test replaces this route.
        panel().reply("GET", "/user/order/check", panel().ok(0));
    }
    // A loaded machine may take a while. The helpers give null or false when a check failed (a
    // failed check returns from the helper only), and every caller checks.
    static constexpr int wait = 30000;

    // The page above a root page, as the plans tab pushes it.
    OrdersScreen* open(
        std::optional<Plan> plan, std::function<void()> onSelectPlan = {}, std::chrono::milliseconds poll = 0ms)
    {
        // The navigator needs a root page first; the order page is then pushed on top of it, and
        // the wait below ends only when that push has finished animating.
        show(new QWidget);
        auto* page = new OrdersScreen(std::move(plan), std::move(onSelectPlan), {}, poll);
        (void)navigator().push(page);
        // QTRY_VERIFY_WITH_TIMEOUT leaves its function with a bare return, which does not compile
        // in a function that returns a pointer. The lambda, called on the spot, takes that return,
        // and the next line turns a recorded failure into null.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!navigator().isAnimating() && navigator().currentPage() == page, wait); }();
        return QTest::currentTestFailed() ? nullptr : page;
    }
};

// Prices are in fen, so 1500 is ¥15. Four periods are priced and the others are left out, which
// fixes the entries of the period list. The id is 1 on purpose for the unpaid-order tests, whose
// waiting order is for plan 2.
Plan basicPlan()
{
    return Plan::fromJson(Json {{"id", 1}, {"name", "基础套餐"}, {"transfer_enable", 100}, {"month_price", 1500},
        {"quarter_price", 4000}, {"year_price", 15000}, {"reset_price", 500}});
}

// A hidden status line reads as an empty string, so comparing with a text also proves that the
// line is shown. isVisibleTo asks about the label within its window and does not depend on the
// window itself being on the screen.
QString status(OrdersScreen* page)
{
    auto* l = page->findChild<QLabel*>("orders-status");
    return l->isVisibleTo(l->window()) ? l->text() : QString();
}

// Waits for the payment methods to settle either way: a failed load counts as loaded, which
// methodsFailureAndRetry relies on. Not loading is not enough by itself, since that also holds
// before the request has started, so a result or a failure is required too.
[[nodiscard]] bool loaded(OrdersScreen* page)
{
    [&] {
        QTRY_VERIFY_WITH_TIMEOUT(!page->controller()->methodsLoading()
                && (page->controller()->methods() || page->controller()->methodsFailed()),
            Rig::wait);
    }();
    return !QTest::currentTestFailed();
}

// True means only that the click was sent while Buy had an action; what came of it has to be
// awaited by the caller. A missing or inactive button gives false instead of a click that goes
// nowhere.
[[nodiscard]] bool pressBuy(OrdersScreen* page)
{
    auto* buy = page->findChild<GlowButton*>("orders-buy");
    if (!buy || !buy->hasAction())
        return false;
    QTest::mouseClick(buy, Qt::LeftButton);
    return true;
}

} // namespace

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table. Each test builds its own Rig, so routes, orders and request counts
// start afresh.
class TestOrdersScreen : public QObject {
    Q_OBJECT

private slots:
    void periodsAndMethods_data();
    void periodsAndMethods();
    void buyIsLiveAgainWhileConfirming();
    void statusLines_data();
    void statusLines();
    void unopenedLinkKeepsTheCheckout_data();
    void unopenedLinkKeepsTheCheckout();
    void copiedLinkChecksStopAtTheLimit_data();
    void copiedLinkChecksStopAtTheLimit();
    void doubleClickMakesOneOrder();
    void unpaidDialogShowsTheOrder_data();
    void unpaidDialogShowsTheOrder();
    void noPlanCard();
    void methodsFailureAndRetry();
    void gallery_data();
    void gallery();
};

// The expected labels are the priced periods of basicPlan() in order, the traffic reset included.
// A period without a price, such as the half year, must not be listed.
void TestOrdersScreen::periodsAndMethods_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("zh") << "zh" << QStringList {"月付", "季付", "年付", "重置包"};
    QTest::newRow("en") << "en" << QStringList {"Monthly", "Quarterly", "Yearly", "Reset Traffic"};
}

void TestOrdersScreen::periodsAndMethods()
{
    QFETCH(QString, language);
    QFETCH(QStringList, labels);
    Rig rig(language);
    auto* page = rig.open(basicPlan());
    QVERIFY(page);
    QVERIFY(loaded(page));
    auto* period = page->findChild<DropDown*>("orders-period");
    QStringList shown;
    for (int i = 0; i < period->count(); ++i)
        shown << period->itemText(i);
    QCOMPARE(shown, labels);
    QCOMPARE(period->currentIndex(), 0);
    // Setting the index from code is followed by an explicit activated signal, which stands in for
    // the user's choice. Index 2 is the third label, the yearly one, so the controller has to
    // report year_price.
    period->setCurrentIndex(2);
    emit period->activated(2);
    QCOMPARE(page->controller()->selectedPeriod(), QStringLiteral("year_price"));

    auto* alipay = page->findChild<TvTap*>("orders-method-1");
    auto* usdt = page->findChild<TvTap*>("orders-method-2");
    QVERIFY(alipay && usdt);
    // The first method is selected without a press. value_or(-1) turns a missing selection into a
    // plain mismatch, as no method here has the id -1.
    QCOMPARE(page->controller()->selectedMethodId().value_or(-1), 1);
    QTest::mouseClick(usdt, Qt::LeftButton);
    QCOMPARE(page->controller()->selectedMethodId().value_or(-1), 2);
    // The keyboard selects as the pointer does.
    alipay->activate();
    QCOMPARE(page->controller()->selectedMethodId().value_or(-1), 1);
    QVERIFY(page->findChild<GlowButton*>("orders-buy")->hasAction());
    QVERIFY(!page->findChild<QWidget*>("orders-no-methods")->isVisible());
}

void TestOrdersScreen::buyIsLiveAgainWhileConfirming()
{
    Rig rig;
    // The order has to stay unpaid, or the first check would end the confirming state that this
    // test looks at. With 100 ms between checks, several can pass while it runs.
    rig.panel().reply("GET", "/user/order/check", rig.panel().ok(0));
    auto* page = rig.open(basicPlan(), {}, 100ms);
    QVERIFY(page);
    QVERIFY(loaded(page));
    QVERIFY(pressBuy(page));
    QTRY_COMPARE(status(page), QStringLiteral("正在确认支付结果..."));
    // The checkout has answered: Buy is live again while the checks go on.
    auto* buy = page->findChild<GlowButton*>("orders-buy");
    QTRY_VERIFY(buy->hasAction());
    QVERIFY(!buy->busy());
    // A press goes to the panel, which finds the order still unpaid and offers it.
    QTest::mouseClick(buy, Qt::LeftButton);
    QTRY_COMPARE(rig.panel().count("POST", "/user/order/save"), 2);
    QTRY_VERIFY(qobject_cast<UnpaidOrderDialog*>(rig.overlays().topContent()));
    // The dialog for the second press must not stop the checks of the first order: both go on side
    // by side.
    QVERIFY(page->controller()->polling());
    // The period may still be changed; the order being confirmed keeps its own.
    QVERIFY(page->findChild<DropDown*>("orders-period")->isEnabled());
}

// An empty checkout column stands for a panel that refuses the checkout with an error; otherwise
// the column is the raw body of a successful answer. The line column is the whole status line,
// prefix included.
void TestOrdersScreen::statusLines_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("checkout");
    QTest::addColumn<QString>("line");
    QTest::newRow("httpx zh") << "zh" << QByteArray(R"({"data":"httpx://pay.example.invalid/"})")
                              << "支付异常: 支付请求失败";
    // The raw string needs its own delimiter x here, because the payload itself contains a closing
    // parenthesis followed by a quote, which would end a plain raw string early.
    QTest::newRow("javascript zh") << "zh" << QByteArray(R"x({"data":"javascript:alert(1)"})x")
                                   << "支付异常: 支付请求失败";
    // The scheme is in capitals here and the expected outcome is the same failure line as for a
    // foreign scheme: the link is not launched.
    QTest::newRow("refused link en") << "en" << QByteArray(R"({"data":"HTTPS://pay.example.invalid/"})")
                                     << "Payment exception: Payment request failed";
    QTest::newRow("panel refusal zh") << "zh" << QByteArray() << "支付异常: 支付方式不可用";
}

void TestOrdersScreen::statusLines()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, checkout);
    QFETCH(QString, line);
    Rig rig(language);
    rig.urlLauncher().refuseScheme(QStringLiteral("alipays"));
    // The two branches reach the same kind of status line by different ways: an error answer
    // carries the panel's own message, while a 200 answer with an unusable link gives the page's
    // general text.
    if (checkout.isEmpty())
        rig.panel().reply("POST", "/user/order/checkout", rig.panel().fail(QStringLiteral("支付方式不可用"), 500));
    else
        rig.panel().reply("POST", "/user/order/checkout", PanelReply::raw(200, checkout, "application/json"));
    auto* page = rig.open(basicPlan());
    QVERIFY(page);
    QVERIFY(loaded(page));
    QVERIFY(pressBuy(page));
    QTRY_COMPARE(status(page), line);
    // The launcher was never asked to open the link, so the failure was decided from the link
    // itself and not from a failed launch.
    QVERIFY(rig.urlLauncher().launched().isEmpty());
    // This order is not checked. (A check of another test's order, still winding down on a loaded
    // machine, may reach this panel and is not this page's.)
    const QList<tst::PanelRequest> checkouts = rig.panel().requestsTo(QStringLiteral("/user/order/checkout"));
    // The trade number comes from the checkout request this page sent. It tells this order's
    // checks from stray ones, so the loop below compares numbers and does not simply count
    // requests.
    const QString tradeNo = checkouts.isEmpty() ? QString() : checkouts.first().text("trade_no");
    for (const tst::PanelRequest& check : rig.panel().requestsTo(QStringLiteral("/user/order/check")))
        QVERIFY2(tradeNo.isEmpty() || check.queryValue(QStringLiteral("trade_no")) != tradeNo, qPrintable(tradeNo));
    // A failed checkout must free the button again, or the user could not try once more without
    // leaving the page.
    QTRY_VERIFY(page->findChild<GlowButton*>("orders-buy")->hasAction());
}

void TestOrdersScreen::unopenedLinkKeepsTheCheckout_data()
{
    QTest::addColumn<QString>("link");
    // The two rows cover both ways a launch can fail: a scheme that the launcher refuses, and an
    // ordinary web link whose launch fails.
    QTest::addColumn<bool>("launchFails"); // else the system has no program for the link's scheme
    QTest::newRow("no program for alipays") << "alipays://platformapi/startapp?appId=1" << false;
    QTest::newRow("no browser") << "https://pay.example.invalid/cashier?t=9" << true;
}

// Without a program for the link the order is still there to pay: the page keeps its checkout,
// shows the link to copy and confirms the payment as after a launch.
void TestOrdersScreen::unopenedLinkKeepsTheCheckout()
{
    QFETCH(QString, link);
    QFETCH(bool, launchFails);
    Rig rig;
    if (launchFails)
        rig.urlLauncher().failLaunches(true);
    else
        rig.urlLauncher().refuseScheme(QStringLiteral("alipays"));
    rig.panel().reply("POST", "/user/order/checkout", rig.panel().ok(Json(link.toStdString())));
    rig.panel().reply("GET", "/user/order/check", rig.panel().ok(0));
    // A 50 ms interval lets the repeated checks awaited below come quickly.
    auto* page = rig.open(basicPlan(), {}, 50ms);
    QVERIFY(page);
    QVERIFY(loaded(page));
    // The card is hidden before the press, so seeing it afterwards proves that the unopened link
    // brought it up.
    QVERIFY(!page->findChild<QWidget*>("orders-link-card")->isVisible());
    QVERIFY(pressBuy(page));
    QTRY_COMPARE(status(page), QStringLiteral("正在确认支付结果..."));
    QVERIFY(page->findChild<QWidget*>("orders-link-card")->isVisible());
    auto* field = page->findChild<TvField*>("orders-link");
    // The field holds the link exactly as the panel sent it, query included, and is read-only so
    // that it cannot be altered before it is copied.
    QCOMPARE(field->input()->text(), link);
    QVERIFY(field->input()->isReadOnly());
    QVERIFY(page->findChild<GlowButton*>("orders-buy")->hasAction());
    // Two checks show that the page keeps asking; a single one could be a one-time look after the
    // checkout.
    QTRY_VERIFY(rig.panel().count("GET", "/user/order/check") >= 2);
    // The clipboard is shared by the whole application. Clearing it first means that the link
    // found there can only come from this press.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(page->findChild<QWidget*>("orders-link-copy"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), link);
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已复制"));
    // Paid from another browser: the page sees it like any other payment.
    rig.panel().reply("GET", "/user/order/check", rig.panel().ok(1));
    // The route was changed while the checks were running, so the next one reads 1 and ends the
    // wait as paid, with no further press from the user.
    QTRY_COMPARE(int(page->controller()->status()), int(CheckoutController::Status::paid));
}

// The checking and stopped columns are the hint in the link card during and after the checks;
// timeout is the status line, which appears only at the end.
void TestOrdersScreen::copiedLinkChecksStopAtTheLimit_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("checking");
    QTest::addColumn<QString>("stopped");
    QTest::addColumn<QString>("timeout");
    QTest::newRow("zh")
        << "zh"
        << "无法自动打开支付页。请复制下方链接，在浏览器或支付应用中完成支付，本页会继续确认支付结果，最长 "
           "15 分钟。"
        << "本页已停止确认支付结果。如已用此链接付款，可在财务中心的「消费记录」中查看；订单仍未支付时，再"
           "次点击「立即购买」即可找到这笔订单。"
        << "支付超时，请稍后查看记录";
    QTest::newRow("en")
        << "en"
        << "The payment page could not be opened. Copy the link below into a browser or payment app to "
           "pay; this page keeps checking for your payment for up to 15 minutes."
        << "This page has stopped checking for your payment. If you paid with this link, see the result "
           "under Purchase history in the finance center; while the order is unpaid, pressing Buy Now "
           "again finds it."
        << "Payment timeout, check history later";
}

// Past the limit the box no longer says that the page checks, and says where the result is seen.
void TestOrdersScreen::copiedLinkChecksStopAtTheLimit()
{
    QFETCH(QString, language);
    QFETCH(QString, checking);
    QFETCH(QString, stopped);
    QFETCH(QString, timeout);
    Rig rig(language);
    // The override is in place before the page opens, so the start of the limit and the later
    // readings come from the same clock. The 15 minutes then pass in the few moments the requests
    // take.
    tst::ClockOverride clock;
    rig.payLinkWithoutAProgram();
    auto* page = rig.open(basicPlan(), {}, 1000ms);
    QVERIFY(page);
    QVERIFY(loaded(page));
    // Each check takes 5 s of the test's clock; the page is held after the first until the test
    // has read it.
    Completion<> release;
    int pauses = 0;
    // This replaces the real pause between two checks. The lambda holds release, pauses and clock
    // by reference, so they must outlive the checks; the test waits below for polling() to turn
    // false before it ends. It is set before Buy is pressed so that the first pause is already
    // caught.
    page->controller()->setPollWait([&](std::chrono::milliseconds) -> QCoro::Task<> {
        if (++pauses == 1)
            co_await release.wait();
        // The limit is reached by arithmetic: 180 pauses of 5000 ms make 900,000 ms, which is 15
        // minutes, and that is the number of checks counted at the end. The first pause advances
        // the clock as well, once it is released.
        clock.advance(5000);
    });
    QVERIFY(pressBuy(page));
    // One pause means that the loop is now parked on release, so the hint can be read without the
    // page moving on to its stopped text.
    QTRY_COMPARE(pauses, 1);
    auto* hint = page->findChild<QLabel*>("orders-link-hint");
    QTRY_VERIFY(page->findChild<QWidget*>("orders-link-card")->isVisible());
    QCOMPARE(hint->text(), checking);
    release.complete();
    // The long timeout is for the 180 requests, which still go to the fake panel one after another
    // even though the pauses between them take no time.
    QTRY_VERIFY_WITH_TIMEOUT(!page->controller()->polling(), Rig::wait);
    QCOMPARE(status(page), timeout);
    QVERIFY(page->findChild<QWidget*>("orders-link-card")->isVisible());
    QCOMPARE(hint->text(), stopped);
    // Past the usual 60 checks, on to the 15 minutes.
    QCOMPARE(rig.panel().count("GET", "/user/order/check"), 180);
    // The card can lie below the visible part of the page, so it is scrolled into view before the
    // picture is taken, and the short wait lets the page come to rest.
    auto* scroll = page->findChild<QScrollArea*>();
    scroll->ensureWidgetVisible(page->findChild<QWidget*>("orders-link-card"));
    QTest::qWait(400);
    rig.shot("orders-link-checks-stopped-" + language);
}

// The checkout fails at once, so Buy is live again before the second press of a double click:
// that press makes no second order (which the panel would refuse as "unpaid").
void TestOrdersScreen::doubleClickMakesOneOrder()
{
    Rig rig;
    // Only the checkout is refused. The order itself is still saved, so from the first press on
    // there is an unpaid order on the panel.
    rig.panel().reply("POST", "/user/order/checkout", rig.panel().fail(QStringLiteral("支付方式不可用"), 500));
    auto* page = rig.open(basicPlan());
    QVERIFY(page);
    QVERIFY(loaded(page));
    auto* buy = page->findChild<GlowButton*>("orders-buy");
    QTest::mouseClick(buy, Qt::LeftButton);
    QTRY_COMPARE(status(page), QStringLiteral("支付异常: 支付方式不可用"));
    QTRY_VERIFY(buy->hasAction());
    // The click above was the first press of the pair. mouseDClick sends the event of the second
    // one, and the release after it completes that press, so a button that acts on release is
    // covered as well.
    QTest::mouseDClick(buy, Qt::LeftButton);
    QTest::mouseRelease(buy, Qt::LeftButton);
    // Nothing is expected to happen, so there is no condition to wait for. Settling gives a
    // wrongly sent request time to arrive before the requests are counted.
    rig.settle();
    QCOMPARE(rig.panel().count("POST", "/user/order/save"), 1);
    QVERIFY(!page->unpaidDialog());
    // A press of its own still buys.
    QTest::mouseClick(buy, Qt::LeftButton);
    QTRY_COMPARE(rig.panel().count("POST", "/user/order/save"), 2);
    // The first order is still unpaid, so the second save ends in the dialog. This is what the
    // double click would have caused had it been taken as a purchase.
    QTRY_VERIFY(page->unpaidDialog());
}

void TestOrdersScreen::unpaidDialogShowsTheOrder_data()
{
    QTest::addColumn<Json>("totalAmount");
    QTest::addColumn<QString>("amount");
    QTest::newRow("integer fen") << Json(30000) << "¥300";
    // One panel flavour computes fen from yuan in floating point; the order reads as its plan does.
    QTest::newRow("real fen a hair short") << Json(29999.999999999996) << "¥300";
    // A total may also arrive as a string with a fraction of a fen. 19899.5 has to count as 19900
    // fen to read ¥199; cutting the fraction off would leave 19899 fen.
    QTest::newRow("real fen as a text") << Json("19899.5") << "¥199";
}

void TestOrdersScreen::unpaidDialogShowsTheOrder()
{
    QFETCH(Json, totalAmount);
    QFETCH(QString, amount);
    Rig rig;
    // The order differs from what the page would buy: plan 2 by the year, against plan 1 with its
    // monthly period selected. The texts checked in the dialog can therefore only come from the
    // order.
    const tst::FakePanel::Order waiting {
        QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 0, 2};
    // An order that is already waiting makes the panel refuse a new one, so the press on Buy leads
    // straight to the dialog.
    rig.panel().orders = {waiting};
    // The panel's order list, with the total as this flavour sends it.
    rig.panel().on("GET", "/user/order/fetch", [&rig, waiting, totalAmount](const tst::PanelRequest&) {
        return rig.panel().ok(Json::array({Json {{"trade_no", waiting.tradeNo.toStdString()}, {"plan_id", 2},
            {"period", "year_price"}, {"total_amount", totalAmount}, {"status", 0}, {"created_at", 2},
            {"plan", Json {{"id", 2}, {"name", "高级套餐"}}}}}));
    });
    auto* page = rig.open(basicPlan());
    QVERIFY(page);
    QVERIFY(loaded(page));
    QVERIFY(pressBuy(page));
    UnpaidOrderDialog* dialog = nullptr;
    // The assignment inside the condition is repeated on each try, so dialog holds the pointer
    // once it is no longer null. The extra parentheses mark the single equals sign as intended.
    QTRY_VERIFY((dialog = page->unpaidDialog()));
    QCOMPARE(dialog->findChild<QLabel*>("orders-unpaid-plan")->text(), QStringLiteral("高级套餐"));
    QCOMPARE(dialog->findChild<QLabel*>("orders-unpaid-period")->text(), QStringLiteral("年付"));
    QCOMPARE(dialog->findChild<QLabel*>("orders-unpaid-amount")->text(), amount);
    // The purchase is still waiting for an answer from the dialog, so Buy stays busy and cannot
    // start another order behind it.
    QVERIFY(page->findChild<GlowButton*>("orders-buy")->busy());
    // A tap outside leaves it open.
    QTest::mouseClick(rig.overlays().topBarrier(), Qt::LeftButton, {}, QPoint(3, 3));
    rig.settle();
    QVERIFY(rig.overlays().isOpen(dialog));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_COMPARE(status(page), QStringLiteral("订单已取消，请重新购买"));
    // The cancel must name the waiting order. first() needs at least one request, which the status
    // line awaited just above guarantees: it appears after the cancel has been answered.
    QCOMPARE(rig.panel().requestsTo("/user/order/cancel").first().text("trade_no"), waiting.tradeNo);
    // Cancelling does not buy by itself. Buy becomes live again, and the user has to press it, as
    // the status line says.
    QTRY_VERIFY(page->findChild<GlowButton*>("orders-buy")->hasAction());
}

void TestOrdersScreen::noPlanCard()
{
    {
        // Without the callback the button does nothing.
        Rig rig;
        auto* bare = rig.open(std::nullopt);
        QVERIFY(bare);
        QVERIFY(loaded(bare));
        QVERIFY(!bare->findChild<ActionButton*>("orders-go-select")->isLive());
    }
    // The first rig ended with the block above, so this one starts with a fresh page and panel,
    // and the count of zero at the end covers this page only.
    Rig rig;
    int selects = 0;
    auto* page = rig.open(std::nullopt, [&] { ++selects; });
    QVERIFY(page);
    QVERIFY(loaded(page));
    QVERIFY(page->findChild<QWidget*>("orders-no-plan")->isVisible());
    QCOMPARE(page->findChild<QLabel*>("orders-plan-name")->text(), QStringLiteral("未选择方案"));
    auto* go = page->findChild<ActionButton*>("orders-go-select");
    QTest::mouseClick(go, Qt::LeftButton);
    QCOMPARE(selects, 1);
    // Buy has an action even without a plan. The press is answered on the page with a request to
    // choose one, and no order is sent.
    QVERIFY(pressBuy(page));
    QTRY_COMPARE(status(page), QStringLiteral("请先选择套餐"));
    QCOMPARE(rig.panel().count("POST", "/user/order/save"), 0);
}

void TestOrdersScreen::methodsFailureAndRetry()
{
    Rig rig;
    // The route is set before the page opens because the methods are loaded on opening. The
    // message in the refusal is what the page has to show.
    rig.panel().reply("GET", "/user/order/getPaymentMethod", rig.panel().fail(QStringLiteral("支付维护中"), 500));
    auto* page = rig.open(basicPlan());
    QVERIFY(page);
    QVERIFY(loaded(page));
    QTRY_COMPARE(page->findChild<QLabel*>("orders-error")->text(), QStringLiteral("支付维护中"));
    QVERIFY(!page->findChild<GlowButton*>("orders-buy")->isVisible());
    // The retry succeeds but brings an empty list, which is a state of its own: the error gives
    // way to the note that there are no methods, and Buy is there without an action.
    rig.panel().reply("GET", "/user/order/getPaymentMethod", rig.panel().ok(Json::array()));
    QTest::mouseClick(page->findChild<ActionButton*>("orders-retry"), Qt::LeftButton);
    QTRY_VERIFY(page->findChild<QWidget*>("orders-no-methods")->isVisible());
    QVERIFY(!page->findChild<GlowButton*>("orders-buy")->hasAction());
}

void TestOrdersScreen::gallery_data()
{
    tst::Gallery::addLanguageRows();
}

// Each block makes its own rig in its own scope, so the pictures do not depend on one another:
// routes, waiting orders and running checks end with the block. The language is part of each file
// name, so the rows do not overwrite each other's pictures.
void TestOrdersScreen::gallery()
{
    // QFETCH names the variable after the column, and addLanguageRows() calls that column code;
    // the reference below gives it a clearer name.
    QFETCH(QString, code);
    const QString& language = code;
    {
        Rig rig(language);
        rig.panel().reply("GET", "/user/order/check", rig.panel().ok(0));
        auto* page = rig.open(basicPlan(), {}, 1000ms);
        QVERIFY(page);
        QVERIFY(loaded(page));
        QTest::mouseClick(page->findChild<TvTap*>("orders-method-2"), Qt::LeftButton);
        page->findChild<TvField*>("orders-coupon")->input()->setText(QStringLiteral("SPRING20"));
        QTest::qWait(300);
        rig.shot("orders-periods-" + language);
        // The coupon is typed for the picture only. It is cleared before Buy so that the order
        // goes out without one.
        page->findChild<TvField*>("orders-coupon")->input()->clear();
        QVERIFY(pressBuy(page));
        QTRY_VERIFY(page->controller()->polling());
        QTest::qWait(400);
        rig.shot("orders-polling-" + language);
    }
    {
        Rig rig(language);
        rig.panel().orders = {{QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 0, 2}};
        auto* page = rig.open(basicPlan());
        QVERIFY(page);
        QVERIFY(loaded(page));
        QVERIFY(pressBuy(page));
        QTRY_VERIFY(page->unpaidDialog());
        QTest::qWait(300);
        rig.shot("orders-unpaid-" + language);
    }
    {
        Rig rig(language);
        rig.panel().reply("POST", "/user/order/checkout",
            PanelReply::raw(200, R"({"data":"httpx://pay.example.invalid/"})", "application/json"));
        auto* page = rig.open(basicPlan());
        QVERIFY(page);
        QVERIFY(loaded(page));
        QVERIFY(pressBuy(page));
        // A status line alone is not enough, since one can appear while work is still going on.
        // Waiting for loading() to end as well makes the picture show the final outcome.
        QTRY_VERIFY(!status(page).isEmpty() && !page->controller()->loading());
        QTest::qWait(400);
        rig.shot("orders-failed-" + language);
    }
    {
        // No program for the payment link: the link to copy, the checks going on.
        Rig rig(language);
        rig.payLinkWithoutAProgram();
        auto* page = rig.open(basicPlan(), {}, 1000ms);
        QVERIFY(page);
        QVERIFY(loaded(page));
        QVERIFY(pressBuy(page));
        // Both conditions are needed for this picture: the link was not opened, and the checks are
        // running all the same.
        QTRY_VERIFY(page->controller()->polling() && page->controller()->unopenedLink());
        auto* scroll = page->findChild<QScrollArea*>();
        scroll->ensureWidgetVisible(page->findChild<QWidget*>("orders-link-card"));
        QTest::qWait(400);
        rig.shot("orders-link-to-copy-" + language);
    }
    {
        Rig rig(language);
        // The connection is dropped without an answer, so the page shows its error for the
        // methods. Without a plan, the same page then serves for the no-plan picture.
        rig.panel().reply("GET", "/user/order/getPaymentMethod", PanelReply::close());
        auto* page = rig.open(std::nullopt);
        QVERIFY(page);
        QVERIFY(loaded(page));
        rig.shot("orders-methods-error-" + language);
        // This brings back the panel's default answers, so the retry below loads the methods and
        // the page can show the card for a missing plan.
        rig.panel().resetRoutes();
        QTest::mouseClick(page->findChild<ActionButton*>("orders-retry"), Qt::LeftButton);
        QTRY_VERIFY(page->findChild<QWidget*>("orders-no-plan")->isVisible());
        QTest::qWait(400);
        rig.shot("orders-no-plan-" + language);
    }
}

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included at the
// end of the file; without it the test does not link.
QTEST_MAIN(TestOrdersScreen)
#include "tst_orders_screen.moc"
