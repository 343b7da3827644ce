// The order page's logic against the fake panel and a recording URL launcher: periods, the
// refusal text, which payment links may be opened, the checkout answers, the confirmation loop and
// the unpaid order that blocks a new one.
#include "core/completion.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"
#include "support/recording_url_launcher.h"
#include "support/test_helpers.h"
#include "ui/screens/plans/checkout_controller.h"

#include <QPointer>
#include <QTest>

using tst::PanelReply;
using Status = CheckoutController::Status;
using Choice = CheckoutController::UnpaidChoice;

namespace {

// The fake panel's plan 1 as its plan list gives it.
Plan basicPlan()
{
    return Plan::fromJson(Json {{"id", 1}, {"name", "基础套餐"}, {"transfer_enable", 100}, {"month_price", 1500},
        {"quarter_price", 4000}, {"year_price", 15000}, {"reset_price", 500}});
}

// Members are built in this order and destroyed in reverse: the session needs the panel at
// construction, so the panel must come first and goes last.
struct Rig {
    tst::FakePanel panel;
    tst::PanelSession session {panel};
    tst::UrlLauncherOverride launcher;

    // A controller that checks without waiting between checks, with its methods loaded.
    std::unique_ptr<CheckoutController> controller(std::optional<Plan> plan = basicPlan())
    {
        // A pause of 0 ms lets tests run dozens of checks quickly. The methods are awaited here,
        // so replies that a test wants for the method list must be set on the panel before this
        // call.
        auto c = std::make_unique<CheckoutController>(urls(), std::move(plan), std::chrono::milliseconds(0));
        tst::await(c->loadMethods());
        return c;
    }
    tst::RecordingUrlLauncher& urls() { return launcher.launcher(); }
};

// Records what the paid handler was given; it ends when `release` is completed.
struct PaidRecorder {
    // One entry per call of the paid handler, so the size also shows that an order was not
    // reported twice.
    QList<PaidOrder> orders;
    // Copies of a Completion share one state: the handler returns a copy, and completing this
    // member ends the wait on it.
    Completion<> release;
    void attach(CheckoutController& c, bool hold = false)
    {
        // Without hold the completion is finished beforehand, so the controller's wait on the
        // handler ends at once.
        if (!hold)
            release.complete();
        // The lambda keeps a pointer to this recorder, so the recorder has to stay alive for as
        // long as the controller may still report a paid order.
        c.setPaidHandler([this](PaidOrder order) {
            orders << order;
            return release;
        });
    }
};

void confirmed(CheckoutController& c)
{
    // buy() returns while the checks may still be running, so tests call this before they read the
    // final status. It returns as soon as polling stops; 20 seconds is only the upper limit.
    QTRY_VERIFY_WITH_TIMEOUT(!c.polling(), 20000);
}

} // namespace

// Tests that talk to the panel build their own Rig, so routes, orders and request counts start
// afresh for each data row. The tests of the static helpers need no panel. Status and Choice
// values pass through the data tables as int and are cast back or compared as int.
class TestCheckoutController : public QObject {
    Q_OBJECT

private slots:
    void periods_data();
    void periods();
    void unpaidTradeNo_data();
    void unpaidTradeNo();
    void paymentLinks_data();
    void paymentLinks();
    void methodsLoad();
    void checkoutAnswers_data();
    void checkoutAnswers();
    void couponIsTrimmedAndBlankSendsNone_data();
    void couponIsTrimmedAndBlankSendsNone();
    void pollingOutcomes_data();
    void pollingOutcomes();
    void sixtyUnpaidChecksTimeOut();
    void buyIsLiveAgainWhileChecking();
    void copiedLinkIsCheckedLonger_data();
    void copiedLinkIsCheckedLonger();
    void goneControllerStopsChecking();
    void unpaidOrder_data();
    void unpaidOrder();
    void refusalWithoutAnUnpaidOrder_data();
    void refusalWithoutAnUnpaidOrder();
    void withoutAPlanNothingIsSent();
    void failedCallIsLoggedOnceAsItCame_data();
    void failedCallIsLoggedOnceAsItCame();
};

void TestCheckoutController::periods_data()
{
    QTest::addColumn<QByteArray>("prices");
    QTest::addColumn<QStringList>("periods");
    QTest::newRow("year and one-time") << QByteArray(R"({"year_price":10000,"onetime_price":990})")
                                       << QStringList {"year_price", "onetime_price"};
    QTest::newRow("no price") << QByteArray("{}") << QStringList {"month_price"};
    // A price of 0 is still a price, while null means the period is not sold: reset_price is
    // absent from the result.
    QTest::newRow("monthly 0 is offered")
        << QByteArray(R"({"month_price":0,"reset_price":null})") << QStringList {"month_price"};
    // The prices are given in the reverse of the expected order, so the result cannot simply
    // follow the input.
    QTest::newRow("all, in order") << QByteArray(R"({"reset_price":1,"onetime_price":1,"three_year_price":1,)"
                                                 R"("two_year_price":1,"year_price":1,"half_year_price":1,)"
                                                 R"("quarter_price":1,"month_price":1})")
                                   << QStringList {"month_price", "quarter_price", "half_year_price", "year_price",
                                          "two_year_price", "three_year_price", "onetime_price", "reset_price"};
}

void TestCheckoutController::periods()
{
    QFETCH(QByteArray, prices);
    QFETCH(QStringList, periods);
    Json j = Json::parse(prices.toStdString());
    // The rows hold only prices; the id and name are the same for each of them.
    j["id"] = 9;
    j["name"] = "p";
    const Plan plan = Plan::fromJson(j);
    QCOMPARE(CheckoutController::availablePeriods(plan), periods);
    tst::RecordingUrlLauncher launcher;
    // The controller is given the launcher by reference, so the launcher is declared first and
    // outlives it.
    const CheckoutController c(launcher, plan);
    // The first available period is preselected. With "year_price" and "onetime_price" on offer
    // that is "year_price".
    QCOMPARE(c.selectedPeriod(), periods.first());
    // Having no plan gives the same fallback as a plan without prices, so there is a period to
    // select in either case.
    QCOMPARE(CheckoutController::availablePeriods(std::nullopt), QStringList {"month_price"});
}

// The rows fix a precedence: the first run of at least 18 digits is returned whole; failing that,
// a marker word gives "UNKNOWN", meaning that an order blocks but its number is not in the text;
// failing both, there is no result.
void TestCheckoutController::unpaidTradeNo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("found"); // "-" for none
    QTest::newRow("18 digits") << "订单 202406151206151234 未支付"
                               << "202406151206151234";
    // The first run has 22 digits and is returned uncut. The second has exactly 18 and would
    // qualify too, but comes later.
    QTest::newRow("longer run, first one") << "x2024061512061512345678 y202406151206159999"
                                           << "2024061512061512345678";
    QTest::newRow("17 digits alone") << "单号 20240615120615123"
                                     << "-";
    // The 17 digits are one short of a trade number, so they are ignored and the marker decides.
    QTest::newRow("17 digits with a marker") << "20240615120615123 未付款"
                                             << "UNKNOWN";
    QTest::newRow("panel's own message") << "您有未付款或开通中的订单，请稍后再试或将其取消"
                                         << "UNKNOWN";
    QTest::newRow("pending") << "订单开通中"
                             << "UNKNOWN";
    QTest::newRow("english message") << "You have an unpaid or pending order, please try again later or cancel it"
                                     << "UNKNOWN";
    // The English markers match in lower case only; the capital U keeps this text from counting as
    // an unpaid order.
    QTest::newRow("marker is case-sensitive") << "Unpaid order"
                                              << "-";
    QTest::newRow("other refusal") << "该订阅周期无法进行购买，请选择其他周期"
                                   << "-";
}

void TestCheckoutController::unpaidTradeNo()
{
    QFETCH(QString, text);
    QFETCH(QString, found);
    // "-" stands for an empty optional, which keeps "nothing found" apart from the result
    // "UNKNOWN".
    QCOMPARE(CheckoutController::unpaidTradeNo(text).value_or(QStringLiteral("-")), found);
}

void TestCheckoutController::paymentLinks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://pay.example.invalid/submit?trade=1" << true;
    QTest::newRow("http") << "http://pay.example.invalid/p" << true;
    QTest::newRow("alipays") << "alipays://platformapi/startapp?saId=10000007" << true;
    QTest::newRow("weixin") << "weixin://wxpay/bizpayurl?pr=abc" << true;
    QTest::newRow("httpx") << "httpx://pay.example.invalid/" << false;
    QTest::newRow("http-foo") << "http-foo:run" << false;
    QTest::newRow("http+ssh") << "http+ssh://host/" << false;
    // QUrl turns schemes into lower case when it parses, so this row can only be refused by
    // looking at the raw text. The mixed-case row below works the same way.
    QTest::newRow("capitals") << "HTTPS://pay.example.invalid/" << false;
    QTest::newRow("mixed case") << "httpS://pay.example.invalid/" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("file") << "file:///C:/Windows/system32/calc.exe" << false;
    // For http and https the scheme alone is not enough: these three rows lack a host or the
    // slashes before it.
    QTest::newRow("http without host") << "http:" << false;
    QTest::newRow("https without host") << "https:///path" << false;
    QTest::newRow("http, no slashes") << "http:pay.example.invalid" << false;
    // The text is not trimmed first, so a blank in front of an otherwise good link makes it
    // unopenable.
    QTest::newRow("leading blank") << " https://pay.example.invalid/" << false;
    QTest::newRow("alipays without slashes") << "alipays:x" << false;
}

void TestCheckoutController::paymentLinks()
{
    QFETCH(QString, text);
    QFETCH(bool, opens);
    const std::optional<QUrl> link = CheckoutController::openablePaymentLink(text);
    QCOMPARE(link.has_value(), opens);
    // An accepted link must come through parsing unchanged, since what is launched should be
    // exactly what the panel sent.
    if (link)
        QCOMPARE(link->toString(QUrl::FullyEncoded), text);
}

void TestCheckoutController::methodsLoad()
{
    Rig rig;
    // Set before the controller exists, because Rig::controller() already loads the methods once.
    rig.panel.reply("GET", "/user/order/getPaymentMethod", rig.panel.fail(QStringLiteral("支付维护中"), 500));
    auto c = rig.controller();
    QVERIFY(c->methodsFailed());
    QCOMPARE(c->methodsFailureMessage().value_or("-"), QStringLiteral("支付维护中"));
    QVERIFY(!c->canBuy());

    rig.panel.reply("GET", "/user/order/getPaymentMethod", PanelReply::close());
    tst::await(c->loadMethods());
    QVERIFY(c->methodsFailed());
    // A dropped connection brings no panel message, and the one from the earlier refusal must not
    // linger. The page can therefore tell a refusal with a text from a plain failure.
    QVERIFY(!c->methodsFailureMessage());

    // Back to the fake panel's own routes, which offer two methods. A successful load has to clear
    // the failure and preselect the first method.
    rig.panel.resetRoutes();
    tst::await(c->loadMethods());
    QVERIFY(!c->methodsFailed());
    QCOMPARE(c->methods()->size(), 2);
    QCOMPARE(c->selectedMethodId().value_or(-1), 1);
    c->selectMethod(2);
    QCOMPARE(c->selectedMethodId().value_or(-1), 2);
    // An id outside the loaded list leaves the selection alone: it stays at 2.
    c->selectMethod(77); // not offered
    QCOMPARE(c->selectedMethodId().value_or(-1), 2);
    QVERIFY(c->canBuy());

    // No methods: nothing to pay with.
    rig.panel.reply("GET", "/user/order/getPaymentMethod", rig.panel.ok(Json::array()));
    // An empty list is a successful load, so methodsFailed() is false, yet buying stays blocked
    // because no method can be selected.
    auto empty = rig.controller();
    QVERIFY(!empty->methodsFailed());
    QVERIFY(!empty->selectedMethodId());
    QVERIFY(!empty->canBuy());
}

// Rows fall into three groups: answers that lead to order checks, answers that cannot be used and
// end in paymentRequestFailed, and a refusal by the panel, which ends in paymentFailed with the
// panel's text as detail.
void TestCheckoutController::checkoutAnswers_data()
{
    QTest::addColumn<QByteArray>("answer"); // the checkout's body; "" for a refusal
    QTest::addColumn<QString>("refuse"); // a scheme the system has no program for; "launch": launch fails
    QTest::addColumn<QString>("launched");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("kept"); // the link left on the page to copy
    // The test answers each check with state 3, so a row that gets as far as polling finishes as
    // paid.
    const auto polled = int(Status::paid);
    QTest::newRow("https link") << QByteArray(R"({"type":1,"data":"https://pay.example.invalid/s?t=1"})") << ""
                                << "https://pay.example.invalid/s?t=1" << polled << ""
                                << "";
    QTest::newRow("weixin link") << QByteArray(R"({"type":0,"data":"weixin://wxpay/bizpayurl?pr=1"})") << ""
                                 << "weixin://wxpay/bizpayurl?pr=1" << polled << ""
                                 << "";
    QTest::newRow("paid at once: true") << QByteArray(R"({"type":-1,"data":true})") << ""
                                        << "" << polled << ""
                                        << "";
    // The number 1 counts as paid just like true, and "type" may be missing. The text "1" in the
    // next row is neither a paid flag nor an openable link.
    QTest::newRow("paid at once: 1") << QByteArray(R"({"data":1})") << ""
                                     << "" << polled << ""
                                     << "";
    QTest::newRow("text 1") << QByteArray(R"({"data":"1"})") << ""
                            << "" << int(Status::paymentRequestFailed) << ""
                            << "";
    QTest::newRow("no data") << QByteArray(R"({"type":1})") << ""
                             << "" << int(Status::paymentRequestFailed) << ""
                             << "";
    QTest::newRow("capital scheme") << QByteArray(R"({"data":"HTTPS://pay.example.invalid/"})") << ""
                                    << "" << int(Status::paymentRequestFailed) << ""
                                    << "";
    QTest::newRow("httpx") << QByteArray(R"({"data":"httpx://pay.example.invalid/"})") << ""
                           << "" << int(Status::paymentRequestFailed) << ""
                           << "";
    // The x delimiter is needed because the body contains a parenthesis followed by a quote, which
    // would end a plain raw string early.
    QTest::newRow("javascript") << QByteArray(R"x({"data":"javascript:alert(1)"})x") << ""
                                << "" << int(Status::paymentRequestFailed) << ""
                                << "";
    // A link that is valid but could not be opened does not stop the purchase: it is kept for
    // copying, and the order is checked all the same.
    QTest::newRow("no program for alipays") << QByteArray(R"({"data":"alipays://platformapi/startapp"})") << "alipays"
                                            << "" << polled << ""
                                            << "alipays://platformapi/startapp";
    QTest::newRow("system refuses the launch") << QByteArray(R"({"data":"https://pay.example.invalid/"})") << "launch"
                                               << "" << polled << ""
                                               << "https://pay.example.invalid/";
    // An empty body makes the test install a refusal in place of a raw answer.
    QTest::newRow("panel refuses") << QByteArray() << ""
                                   << "" << int(Status::paymentFailed) << "支付方式不可用"
                                   << "";
}

void TestCheckoutController::checkoutAnswers()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, refuse);
    QFETCH(QString, launched);
    QFETCH(int, status);
    QFETCH(QString, detail);
    QFETCH(QString, kept);
    Rig rig;
    if (!answer.isEmpty())
        rig.panel.reply("POST", "/user/order/checkout", PanelReply::raw(200, answer, "application/json"));
    else
        rig.panel.reply("POST", "/user/order/checkout", rig.panel.fail(QStringLiteral("支付方式不可用"), 500));
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(3));
    // "launch" makes launches fail as such, while other non-empty values name a scheme that is
    // refused. The controller must treat both alike and keep the link.
    if (refuse == u"launch")
        rig.urls().failLaunches(true);
    else if (!refuse.isEmpty())
        rig.urls().refuseScheme(refuse);
    auto c = rig.controller();
    PaidRecorder paid;
    paid.attach(*c);
    tst::await(c->buy(QString()));
    confirmed(*c);
    QCOMPARE(int(c->status()), status);
    QCOMPARE(c->statusDetail(), detail);
    QCOMPARE(c->unopenedLink().value_or(QString()), kept);
    QVERIFY(!c->loading());
    // Whatever the answer was, the checkout is sent once, with the preselected method 1.
    QCOMPARE(rig.panel.count("POST", "/user/order/checkout"), 1);
    QCOMPARE(rig.panel.requestsTo("/user/order/checkout").first().text("method"), QStringLiteral("1"));
    // With nothing launched the joined text is empty, which is what the rows without a launch
    // expect.
    QStringList opened;
    for (const QUrl& u : rig.urls().launched())
        opened << u.toString(QUrl::FullyEncoded);
    QCOMPARE(opened.join(u' '), launched);
    // Polling and the paid handler go together here: rows that end as paid need at least one check
    // and exactly one report, the others need none of either.
    const bool polls = status == int(Status::paid);
    QCOMPARE(rig.panel.count("GET", "/user/order/check") > 0, polls);
    QCOMPARE(paid.orders.size(), polls ? 1 : 0);
    if (polls) {
        QCOMPARE(paid.orders.first().tradeNo, rig.panel.orders.first().tradeNo);
        QCOMPARE(paid.orders.first().plan.name(), QStringLiteral("基础套餐"));
        QCOMPARE(paid.orders.first().period, QStringLiteral("month_price"));
    }
}

void TestCheckoutController::couponIsTrimmedAndBlankSendsNone_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent"); // "-" for no coupon
    // A coupon that is empty or blank after trimming must leave the field out of the request
    // altogether, not send an empty one.
    QTest::newRow("empty") << ""
                           << "-";
    QTest::newRow("blanks") << " \t "
                            << "-";
    QTest::newRow("trimmed") << "  SPRING20 "
                             << "SPRING20";
}

void TestCheckoutController::couponIsTrimmedAndBlankSendsNone()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    Rig rig;
    // State 1 ends the checks at the first answer, so only the contents of the save request matter
    // here.
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(1));
    auto c = rig.controller();
    // Chosen instead of the preselected "month_price" to show that the save request carries the
    // selection.
    c->setSelectedPeriod(QStringLiteral("year_price"));
    tst::await(c->buy(typed));
    confirmed(*c);
    const tst::PanelRequest save = rig.panel.requestsTo("/user/order/save").first();
    QCOMPARE(save.input("coupon_code").has_value(), sent != u"-");
    if (sent != u"-")
        QCOMPARE(save.text("coupon_code"), sent);
    QCOMPARE(save.text("plan_id"), QStringLiteral("1"));
    QCOMPARE(save.text("period"), QStringLiteral("year_price"));
}

void TestCheckoutController::pollingOutcomes_data()
{
    QTest::addColumn<QList<int>>("answers"); // order states in turn; -1 a refused check
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("checks");
    QTest::newRow("paid after waiting") << QList<int> {0, 0, 1} << int(Status::paid) << 3;
    QTest::newRow("completed (3)") << QList<int> {3} << int(Status::paid) << 1;
    // States 4 and 0 both keep the loop going and only the 3 ends it, hence three checks.
    QTest::newRow("processing and credited keep polling") << QList<int> {4, 0, 3} << int(Status::paid) << 3;
    QTest::newRow("cancelled ends it") << QList<int> {0, 2} << int(Status::cancelled) << 2;
    // A refused check uses up a turn but does not end the loop: 0, refused, refused, 1 makes four
    // checks, of which two log a state.
    QTest::newRow("failed checks count as unpaid") << QList<int> {0, -1, -1, 1} << int(Status::paid) << 4;
}

void TestCheckoutController::pollingOutcomes()
{
    QFETCH(QList<int>, answers);
    QFETCH(int, status);
    QFETCH(int, checks);
    Rig rig;
    QList<PanelReply> replies;
    for (int a : answers)
        replies << (a == -1 ? rig.panel.fail(QStringLiteral("服务器错误"), 500) : rig.panel.ok(a));
    // The scripted replies are served in turn. The standing reply of 0 below answers any check
    // beyond them, so a loop that failed to stop would show up in the counts.
    rig.panel.script("GET", "/user/order/check", replies);
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(0));
    auto c = rig.controller();
    PaidRecorder paid;
    paid.attach(*c);
    tst::LogCapture log;
    tst::await(c->buy(QString()));
    confirmed(*c);
    QCOMPARE(int(c->status()), status);
    QCOMPARE(c->checksMade(), checks);
    QCOMPARE(rig.panel.count("GET", "/user/order/check"), checks);
    QCOMPARE(paid.orders.size(), status == int(Status::paid) ? 1 : 0);
    // A state is logged only for a check that was answered, so refused ones are subtracted: the
    // last row expects 4 - 2 = 2 lines.
    QCOMPARE(log.lines().filter(QStringLiteral("Order check status: ")).size(), checks - answers.count(-1));
}

void TestCheckoutController::sixtyUnpaidChecksTimeOut()
{
    Rig rig;
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(0));
    auto c = rig.controller();
    PaidRecorder paid;
    paid.attach(*c);
    tst::await(c->buy(QString()));
    // buy() has finished, yet polling is still on: the checks run on their own after the checkout
    // and are not part of the awaited call.
    QVERIFY(c->polling());
    QCOMPARE(c->status(), Status::checking);
    confirmed(*c);
    QCOMPARE(c->status(), Status::timeout);
    // The limit counts checks, not time, in this run: the pauses last 0 ms, so the clock hardly
    // moves before the sixtieth answer.
    QCOMPARE(rig.panel.count("GET", "/user/order/check"), 60);
    QVERIFY(paid.orders.isEmpty());
    // The order is left as it is on the panel.
    QCOMPARE(rig.panel.orders.first().status, 0);
}

void TestCheckoutController::buyIsLiveAgainWhileChecking()
{
    Rig rig;
    auto c = rig.controller();
    PaidRecorder paid;
    paid.attach(*c);
    // Each pause holds the checks until the test lets them go on.
    Completion<> resume;
    // The lambda's copy shares its state with the local resume. Completing that one later releases
    // the current pause and lets later ones pass at once.
    c->setPollWait([resume](std::chrono::milliseconds) -> QCoro::Task<> { co_await resume.wait(); });
    std::optional<UnpaidOrder> offered;
    c->setUnpaidPrompt([&offered](UnpaidOrder unpaid) {
        offered = unpaid;
        Completion<Choice> choice;
        // The answer is completed before it is returned, so the prompt behaves like a user who
        // chooses to continue immediately.
        choice.complete(Choice::proceed);
        return choice;
    });
    tst::await(c->buy(QString()));
    // A pause follows a check, so once the first request is counted the loop is held in the wait
    // and the count stands still.
    QTRY_COMPARE(rig.panel.count("GET", "/user/order/check"), 1);
    // The checkout has answered: Buy is live while the checks go on.
    QVERIFY(c->polling());
    QVERIFY(!c->loading());
    QVERIFY(c->canBuy());
    const QString first = rig.panel.orders.first().tradeNo;

    // A second press finds the order still unpaid and pays it again; no second loop starts.
    tst::await(c->buy(QString()));
    QVERIFY(offered);
    QCOMPARE(offered->tradeNo, first);
    QCOMPARE(rig.panel.count("POST", "/user/order/checkout"), 2);
    // Time for a second loop, had the second press started one, to send its first check and raise
    // the count above 1.
    tst::spin(50);
    QCOMPARE(rig.panel.count("GET", "/user/order/check"), 1);
    QCOMPARE(c->status(), Status::checking);

    // The order is paid before the pause is released, so the very next check finds it: two checks
    // in total. The one loop also reports it once, although the checkout was sent twice.
    rig.panel.payOrder(first);
    resume.complete();
    confirmed(*c);
    QCOMPARE(c->status(), Status::paid);
    QCOMPARE(rig.panel.count("GET", "/user/order/check"), 2);
    QCOMPARE(paid.orders.size(), 1);
    QCOMPARE(paid.orders.first().tradeNo, first);
    QVERIFY(c->canBuy());
}

// A link left for copying replaces the limit of 60 checks with one of 15 minutes, since the user
// may pay on another device. An opened link keeps the 60.
void TestCheckoutController::copiedLinkIsCheckedLonger_data()
{
    QTest::addColumn<bool>("opened"); // the system opened the link: nothing to copy
    QTest::addColumn<int>("step"); // seconds each check takes, its pause included
    QTest::addColumn<int>("settleAt"); // the check after which the order is paid (1) or closed (2); 0: never
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("checks");
    // The order is paid during pause 70, and pauses lie between checks, so check 71 is the first
    // to see it. The next row gives 301 after pause 300 in the same way.
    QTest::newRow("paid on a phone after 70 s") << false << 1 << 70 << 1 << int(Status::paid) << 71;
    QTest::newRow("closed on the panel after 5 minutes") << false << 1 << 300 << 2 << int(Status::cancelled) << 301;
    // At 5 seconds a check, 15 minutes are 900 / 5 = 180 checks, so the longer limit follows the
    // clock and not a count.
    QTest::newRow("never paid: checks stop after 15 minutes") << false << 5 << 0 << 0 << int(Status::timeout) << 180;
    QTest::newRow("link opened: 60 checks as before") << true << 1 << 0 << 0 << int(Status::timeout) << 60;
    // The payment would happen in pause 70, but the loop has already stopped after 60 checks and
    // never gets there.
    QTest::newRow("link opened, paid after 70 s: unseen") << true << 1 << 70 << 1 << int(Status::timeout) << 60;
}

void TestCheckoutController::copiedLinkIsCheckedLonger()
{
    QFETCH(bool, opened);
    QFETCH(int, step);
    QFETCH(int, settleAt);
    QFETCH(int, state);
    QFETCH(int, status);
    QFETCH(int, checks);
    Rig rig;
    // Replaces real time, so fifteen minutes of checking pass without waiting. The clock moves
    // only where the pause below advances it.
    tst::ClockOverride clock;
    if (!opened)
        rig.urls().refuseScheme(QStringLiteral("https"));
    rig.panel.reply("POST", "/user/order/checkout",
        PanelReply::raw(200, R"({"data":"https://pay.example.invalid/cashier?t=9"})", "application/json"));
    // Built directly and not through Rig::controller(), which would set the pause to 0 ms; the
    // default pause is one of the things compared below.
    auto c = std::make_unique<CheckoutController>(rig.urls(), basicPlan());
    tst::await(c->loadMethods());
    PaidRecorder paid;
    paid.attach(*c);
    // The pauses pass on the test's clock; what the page says is read in each of them.
    QList<std::chrono::milliseconds> pauses;
    QList<CheckoutController::LinkState> linkStates;
    QList<Status> statuses;
    CheckoutController* controller = c.get();
    // Stands in for the pause between checks. It records what the page shows at that moment, moves
    // the clock on and, at the chosen pause, settles the order so that the next check sees it.
    c->setPollWait([&, controller](std::chrono::milliseconds pause) -> QCoro::Task<> {
        pauses << pause;
        linkStates << controller->linkState();
        statuses << controller->status();
        clock.advance(step * 1000);
        // The current pause is already in the list, so counting starts at 1 and a settleAt of 0
        // never matches.
        if (pauses.size() == settleAt) {
            tst::FakePanel::Order& order = rig.panel.orders.first();
            if (state == 1)
                rig.panel.payOrder(order.tradeNo);
            else
                order.status = state;
        }
        co_return;
    });
    tst::await(c->buy(QString()));
    QCOMPARE(c->unopenedLink().has_value(), !opened);
    confirmed(*c);
    QCOMPARE(int(c->status()), status);
    QCOMPARE(c->checksMade(), checks);
    QCOMPARE(rig.panel.count("GET", "/user/order/check"), checks);
    // A second apart, and while they ran the page said it was checking.
    QVERIFY(!pauses.isEmpty());
    QCOMPARE(pauses.first(), std::chrono::milliseconds(1000));
    // Comparing the count of equal entries with the size checks the whole list: no pause, status
    // or link state may differ even once.
    QCOMPARE(pauses.count(std::chrono::milliseconds(1000)), pauses.size());
    QCOMPARE(statuses.count(Status::checking), statuses.size());
    const auto shown = opened ? CheckoutController::LinkState::none : CheckoutController::LinkState::checking;
    QCOMPARE(linkStates.count(shown), linkStates.size());
    QCOMPARE(paid.orders.size(), status == int(Status::paid) ? 1 : 0);
    // Afterwards the box says what is true: gone once the order is settled, stopped at the limit.
    CheckoutController::LinkState after = CheckoutController::LinkState::none;
    // Only a kept link whose checks ran out reads as stopped. A settled order, or a link that was
    // opened, leaves nothing to show.
    if (!opened && status == int(Status::timeout))
        after = CheckoutController::LinkState::stopped;
    QCOMPARE(c->linkState(), after);
}

void TestCheckoutController::goneControllerStopsChecking()
{
    Rig rig;
    // Each answer takes 100 ms, which leaves time to destroy the controller while the first check
    // is still under way.
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(0).after(100));
    auto c = rig.controller();
    PaidRecorder paid;
    paid.attach(*c);
    tst::await(c->buy(QString()));
    QTRY_COMPARE(rig.panel.count("GET", "/user/order/check"), 1);
    // The page goes while a check is on its way; the order is paid meanwhile.
    c.reset();
    rig.panel.payOrder(rig.panel.orders.first().tradeNo);
    // Long enough for the delayed answer to arrive and, with pauses of 0 ms, for further checks to
    // follow if the loop had survived its controller.
    tst::spin(400);
    QCOMPARE(rig.panel.count("GET", "/user/order/check"), 1);
    QVERIFY(paid.orders.isEmpty());
}

void TestCheckoutController::unpaidOrder_data()
{
    // When false, the panel's own refusal is used. It carries no trade number, so the controller
    // has to find the order in the order list.
    QTest::addColumn<bool>("digitsInMessage");
    QTest::addColumn<int>("choice");
    QTest::newRow("marker, cancel") << false << int(Choice::cancel);
    QTest::newRow("marker, continue") << false << int(Choice::proceed);
    QTest::newRow("trade number in the message, cancel") << true << int(Choice::cancel);
    QTest::newRow("dialog gone") << false << int(Choice::none);
}

void TestCheckoutController::unpaidOrder()
{
    QFETCH(bool, digitsInMessage);
    QFETCH(int, choice);
    Rig rig;
    // An order for another plan and period waits unpaid, behind a paid one.
    tst::FakePanel::Order older {QStringLiteral("202406010000000000001"), 1, QStringLiteral("month_price"), 1500, 3, 1};
    // The fifth value is the order's state: 0 here is unpaid, while the order before it is
    // completed with 3. Picking simply the first order in the list would therefore offer the wrong
    // one.
    tst::FakePanel::Order waiting {
        QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 0, 2};
    rig.panel.orders = {older, waiting};
    if (digitsInMessage)
        rig.panel.reply(
            "POST", "/user/order/save", rig.panel.fail(QStringLiteral("订单 202406151200000000042 等待处理"), 500));
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(1));
    auto c = rig.controller();
    QList<UnpaidOrder> asked;
    c->setUnpaidPrompt([&](UnpaidOrder unpaid) {
        asked << unpaid;
        Completion<Choice> answer;
        // The row's int becomes the prompt's answer. Choice::none is what a dialog that went away
        // without a decision gives.
        answer.complete(Choice(choice));
        return answer;
    });
    PaidRecorder paid;
    paid.attach(*c);
    tst::await(c->buy(QString()));
    confirmed(*c);
    QCOMPARE(asked.size(), 1);
    // Both kinds of refusal must lead to the same order, whether its number was read from the
    // message or looked up.
    QCOMPARE(asked.first().tradeNo, waiting.tradeNo);
    QVERIFY(asked.first().order);
    QCOMPARE(asked.first().order->planName().value_or("-"), QStringLiteral("高级套餐"));
    QCOMPARE(asked.first().order->totalAmount(), 30000);
    QCOMPARE(asked.first().order->period(), QStringLiteral("year_price"));
    QVERIFY(!c->loading());
    const auto cancels = rig.panel.requestsTo("/user/order/cancel");
    // Cancelling sends one request for the waiting order and stops there: the purchase that was
    // refused is not tried again, so no checkout follows.
    if (choice == int(Choice::cancel)) {
        QCOMPARE(cancels.size(), 1);
        QCOMPARE(cancels.first().text("trade_no"), waiting.tradeNo);
        QCOMPARE(c->status(), Status::cancelled);
        QCOMPARE(rig.panel.orders.last().status, 2);
        QCOMPARE(rig.panel.count("POST", "/user/order/checkout"), 0);
    } else if (choice == int(Choice::proceed)) {
        QVERIFY(cancels.isEmpty());
        // Continuing pays the waiting order by its own number; no checkout for the page's plan is
        // sent.
        QCOMPARE(rig.panel.requestsTo("/user/order/checkout").first().text("trade_no"), waiting.tradeNo);
        QCOMPARE(c->status(), Status::paid);
        // The success page names the order that was paid, not the page's plan.
        QCOMPARE(paid.orders.size(), 1);
        QCOMPARE(paid.orders.first().tradeNo, waiting.tradeNo);
        QCOMPARE(paid.orders.first().plan.name(), QStringLiteral("高级套餐"));
        // The plan's traffic is turned from GiB into bytes: 300 * 1024^3 = 322122547200. The LL
        // suffix is needed because the product does not fit into 32 bits.
        QCOMPARE(paid.orders.first().plan.transferEnableBytes(), 300LL * 1024 * 1024 * 1024);
        QCOMPARE(paid.orders.first().period, QStringLiteral("year_price"));
    } else {
        // Without a decision the order is left alone: it is neither cancelled nor paid.
        QVERIFY(cancels.isEmpty());
        QCOMPARE(rig.panel.count("POST", "/user/order/checkout"), 0);
    }
}

// Each row breaks the path at a different step. If no order can be offered, the refusal's own text
// remains as the detail, even when the list lookup failed with another message.
void TestCheckoutController::refusalWithoutAnUnpaidOrder_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("detail");
    // Only an order being opened blocks: the list has none waiting for payment.
    QTest::newRow("no pending order in the list")
        << "processing" << int(Status::purchaseFailed) << "您有未付款或开通中的订单，请稍后再试或将其取消";
    QTest::newRow("list lookup fails") << "list fails" << int(Status::purchaseFailed)
                                       << "您有未付款或开通中的订单，请稍后再试或将其取消";
    QTest::newRow("other refusal, no lookup")
        << "period" << int(Status::purchaseFailed) << "该订阅周期无法进行购买，请选择其他周期";
    QTest::newRow("no trade number") << "empty" << int(Status::orderCreationFailed) << "";
    QTest::newRow("cancel refused") << "cancel fails" << int(Status::cancelFailed) << "只可以取消待支付订单";
}

void TestCheckoutController::refusalWithoutAnUnpaidOrder()
{
    QFETCH(QString, setup);
    QFETCH(int, status);
    QFETCH(QString, detail);
    Rig rig;
    Plan plan = basicPlan();
    // State 1 is an order being opened: it makes the panel refuse a new one but is not waiting for
    // payment, so there is nothing to offer. With a failing list the state plays no part.
    if (setup == u"processing" || setup == u"list fails")
        rig.panel.orders = {{QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 1, 2}};
    if (setup == u"list fails")
        rig.panel.reply("GET", "/user/order/fetch", rig.panel.fail(QStringLiteral("服务器错误"), 500));
    // Plan 3 makes the fake panel refuse the monthly period. That text has neither a trade number
    // nor a marker, so the list is not asked for.
    if (setup == u"period")
        plan = Plan::fromJson(Json {{"id", 3}, {"name", "流量包"}, {"month_price", 100}});
    // The save succeeds but returns an empty trade number, which must end in orderCreationFailed
    // before a checkout is sent.
    if (setup == u"empty")
        rig.panel.reply("POST", "/user/order/save", rig.panel.ok(""));
    if (setup == u"cancel fails") {
        rig.panel.orders = {{QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 0, 2}};
        rig.panel.reply("POST", "/user/order/cancel", rig.panel.fail(QStringLiteral("只可以取消待支付订单"), 500));
    }
    auto c = rig.controller(plan);
    // Reached only in the "cancel fails" row, the one setup with an order that waits for payment.
    c->setUnpaidPrompt([](UnpaidOrder) {
        Completion<Choice> answer;
        answer.complete(Choice::cancel);
        return answer;
    });
    tst::await(c->buy(QString()));
    QCOMPARE(int(c->status()), status);
    QCOMPARE(c->statusDetail(), detail);
    QVERIFY(!c->loading());
    QVERIFY(!c->polling());
    // The list is fetched once when the refusal speaks of an unpaid order. The "period" and
    // "empty" rows give no reason to look.
    QCOMPARE(rig.panel.count("GET", "/user/order/fetch"), setup == u"period" || setup == u"empty" ? 0 : 1);
    QCOMPARE(rig.panel.count("POST", "/user/order/checkout"), 0);
}

void TestCheckoutController::withoutAPlanNothingIsSent()
{
    Rig rig;
    auto c = rig.controller(std::nullopt);
    // The page still has a period to show without a plan, so the guard has to sit in buy() itself.
    QCOMPARE(c->periods(), QStringList {"month_price"});
    tst::await(c->buy(QStringLiteral("X")));
    // The status is set locally, before any order request goes out; the coupon typed makes no
    // difference.
    QCOMPARE(c->status(), Status::selectPlanFirst);
    QCOMPARE(rig.panel.count("POST", "/user/order/save"), 0);
}

// The controller is tested without widgets, so a QCoreApplication is enough to run the event loop.
QTEST_GUILESS_MAIN(TestCheckoutController)
#include "tst_checkout_controller.moc"

void TestCheckoutController::failedCallIsLoggedOnceAsItCame_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("route");
    // The full list in order of appearance, so both a missing line and a failure logged twice
    // break the comparison.
    QTest::addColumn<QStringList>("logged"); // the controller's lines but the checks' states
    const QString refused = QStringLiteral("[Checkout] 您有未付款或开通中的订单，请稍后再试或将其取消");
    const QString dropped = QStringLiteral("SocketException: ContentReSendError");
    // Dropped connections; a POST is sent once.
    QTest::newRow("payment methods") << "GET"
                                     << "/user/order/getPaymentMethod"
                                     << QStringList {"[Checkout] SocketException: RemoteHostClosedError"};
    QTest::newRow("order save") << "POST"
                                << "/user/order/save" << QStringList {"[Checkout] " + dropped};
    QTest::newRow("checkout") << "POST"
                              << "/user/order/checkout" << QStringList {"[Checkout] " + dropped};
    // Two failures happen in turn here: the save is refused because of the waiting order, then the
    // cancel chosen in the prompt loses its connection.
    QTest::newRow("cancel") << "POST"
                            << "/user/order/cancel" << QStringList {refused, "[Checkout] " + dropped};
    // A web page in place of the answer, once: the detail, not "服务器返回的数据无法识别".
    QTest::newRow("order check") << "GET"
                                 << "/user/order/check"
                                 << QStringList {"[Checkout] Order check: SocketException: RemoteHostClosedError"};
    QTest::newRow("order list") << "GET"
                                << "/user/order/fetch"
                                << QStringList {refused, R"([Checkout] Order list: "data" is not a list)"};
}

void TestCheckoutController::failedCallIsLoggedOnceAsItCame()
{
    QFETCH(QString, method);
    QFETCH(QString, route);
    QFETCH(QStringList, logged);
    Rig rig;
    // An unpaid order blocks the new one for the list and the cancel to be asked for.
    if (route == u"/user/order/fetch" || route == u"/user/order/cancel")
        rig.panel.orders = {{QStringLiteral("202406151200000000042"), 2, QStringLiteral("year_price"), 30000, 0, 2}};
    // The check route gets a script and not a standing reply, because the reply set further down
    // would replace it. Once the six drops are used up, that reply gives state 1 and the loop ends
    // as paid.
    if (route == u"/user/order/check")
        // Qt sends a GET once more on a dropped connection, and the client tries three times:
        // six drops fail one check.
        rig.panel.script(method, route, QList<PanelReply>(6, PanelReply::close()));
    else if (route == u"/user/order/fetch")
        rig.panel.script(
            method, route, {PanelReply::raw(200, "<!doctype html><p>nginx</p>", "text/html; charset=utf-8")});
    else
        rig.panel.reply(method, route, PanelReply::close());
    rig.panel.reply("GET", "/user/order/check", rig.panel.ok(1));
    // Capturing starts before the controller is made, since a failure to load the methods is
    // logged inside rig.controller().
    tst::LogCapture log;
    auto c = rig.controller();
    c->setUnpaidPrompt([](UnpaidOrder) {
        Completion<Choice> answer;
        answer.complete(Choice::cancel);
        return answer;
    });
    PaidRecorder paid;
    paid.attach(*c);
    // When the method list could not be loaded nothing can be bought, and the line to compare has
    // already been logged.
    if (!c->methodsFailed()) {
        tst::await(c->buy(QString()));
        confirmed(*c);
    }
    // At least one and not exactly one: a dropped GET is sent again, while a POST is not.
    QVERIFY(rig.panel.count(method, route) >= 1);
    QStringList lines = log.lines().filter(QStringLiteral("[Checkout] "));
    // State lines of answered checks are expected in rows that reach polling and are no failures,
    // so they are removed before the comparison.
    lines.removeIf([](const QString& line) { return line.contains(u"Order check status: "); });
    QCOMPARE(lines, logged);
}
