/*
 * Checks FinanceApi against the fake panel: the requests it sends, how it reads the answers, and
 * how it fails. One list of operations drives two tests, first for the shape of each request and
 * then for the failure each gives when the panel has no finance module. The remaining tests script
 * single routes to show which 404 answers mean a missing module, which malformed data is
 * tolerated, and how ordinary orders become consume records. Each test sets up its panel before
 * opening a session and awaits the calls through that session.
 */
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/finance_api.h"
#include "panel/finance_unavailable.h"
#include "panel/v2board_api_exception.h"
#include "support/fake_panel.h"
#include "support/operation_table.h"
#include "support/panel_session.h"

#include <QTest>

#include <functional>
#include <vector>

using tst::FakePanel;
using tst::PanelReply;

namespace {

using Op = tst::Operation<FinanceApi>;

// Lets each table entry pass a bare lambda, whatever its result type, and get back the one Run
// type that the list can hold.
template <typename F>
Op::Run call(F f)
{
    return tst::operation<FinanceApi>(f);
}

// Every operation on a "/user/finance" route.
const std::vector<Op>& financeOps()
{
    using F = const FinanceApi&;
    // Rows refer to entries by index, so the data function and the test must see the same list in
    // the same order. The last two texts of an entry are the expected query and body. The trade
    // number contains a space to show that it is sent as %20, and the withdrawal is given as
    // account, amount, method, so swapped arguments would show up in the named fields of the body.
    static const std::vector<Op> all = {
        {"overview", call([](F f) { return f.overview(); }), "GET", "/user/finance/overview", true, "", ""},
        {"promoOverview", call([](F f) { return f.promoOverview(); }), "GET", "/user/finance/promo/overview", true, "",
            ""},
        {"ledger", call([](F f) { return f.ledger(); }), "GET", "/user/finance/ledger/fetch", true, "current=1", ""},
        {"consumes", call([](F f) { return f.consumes(); }), "GET", "/user/finance/consume/fetch", true, "current=1",
            ""},
        {"deposits", call([](F f) { return f.deposits(); }), "GET", "/user/finance/deposit/fetch", true, "current=1",
            ""},
        {"withdrawals", call([](F f) { return f.withdrawals(); }), "GET", "/user/finance/withdraw/fetch", true,
            "current=1", ""},
        {"promoRecords", call([](F f) { return f.promoRecords(); }), "GET", "/user/finance/promo/records", true,
            "current=1", ""},
        {"invitees", call([](F f) { return f.invitees(2); }), "GET", "/user/finance/promo/invitees", true,
            "level=2&current=1", ""},
        {"checkDeposit", call([](F f) { return f.checkDeposit("D2023 1"); }), "GET", "/user/finance/deposit/check",
            true, "trade_no=D2023%201", ""},
        {"createDeposit", call([](F f) { return f.createDeposit("50"); }), "POST", "/user/finance/deposit/create", true,
            "", R"({"amount":"50"})"},
        {"applyWithdraw", call([](F f) { return f.applyWithdraw("TQn9Y2k", "100.5", "USDT-TRC20"); }), "POST",
            "/user/finance/withdraw/apply", true, "",
            R"({"amount":"100.5","method":"USDT-TRC20","account":"TQn9Y2k"})"},
    };
    return all;
}

// Makes an order whose created_at tells which status it was built with: status 3 gives 1700000003.
// Members of extra replace the defaults, but cannot remove one.
Json order(int status, Json extra = Json::object())
{
    Json o {{"status", status}, {"plan", {{"name", "基础套餐"}}}, {"period", "month_price"}, {"type", 1},
        {"total_amount", 1500}, {"balance_amount", 200}, {"created_at", 1700000000 + status}};
    for (auto& [k, v] : extra.items())
        o[k] = v;
    return o;
}

} // namespace

class TestFinanceApi : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void requestShapes_data();
    void requestShapes();
    void transferSendsAnInteger();
    void missingModule_data();
    void missingModule();
    void notFoundRule_data();
    void notFoundRule();
    void unavailableText();
    void routesOutsideTheModulePassErrorsOn();
    void pages_data();
    void pages();
    void singleRecordWithoutObjectData();
    void nativeConsumes();
    void nativeConsumesShapes_data();
    void nativeConsumesShapes();
    void periodLabels_data();
    void periodLabels();
};

// QTest runs this after every test row, also after a failed check, so a language set in a test
// does not leak into the next one even when that test returned early.
void TestFinanceApi::cleanup()
{
    // The test's own folders are gone by now: the reset language is stored in temporary ones too.
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(QString()));
}

void TestFinanceApi::requestShapes_data()
{
    // Adds a row for each entry, holding its index in the list.
    tst::addOperationRows(financeOps());
}

void TestFinanceApi::requestShapes()
{
    QFETCH(int, index);
    FakePanel panel;
    tst::PanelSession session(panel);
    tst::verifyRequestShape(financeOps()[size_t(index)], panel, FinanceApi(session.api()));
}

void TestFinanceApi::transferSendsAnInteger()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    // The balance is read from the fake account itself, so the last check shows that the request
    // had its effect there.
    const qint64 before = panel.account.commissionBalance;
    tst::await(FinanceApi(session.api()).transferCommission(1250));
    QCOMPARE(panel.last().route, QStringLiteral("/user/transfer"));
    // The amount goes out as a JSON number, unlike a deposit's, which is sent as the text the user
    // typed.
    QCOMPARE(panel.last().body, QByteArray(R"({"transfer_amount":1250})"));
    QCOMPARE(panel.account.commissionBalance, before - 1250);
}

void TestFinanceApi::missingModule_data()
{
    // Takes over the rows of the request shapes, so an operation added to the list is covered here
    // without further work.
    requestShapes_data();
}

void TestFinanceApi::missingModule()
{
    QFETCH(int, index);
    FakePanel panel;
    // Switched off before the session is opened, so that no request can still meet the module.
    panel.financeEnabled = false;
    tst::PanelSession session(panel);
    QVERIFY_THROWS_EXCEPTION(
        FinanceUnavailable, tst::await(financeOps()[size_t(index)].run(FinanceApi(session.api()))));
}

// A 404 counts as a missing module when it carries no message: an HTML page, an empty body, or
// JSON with an empty message. With a message, as for an unknown deposit, the module has answered,
// and the caller must see that message. Other statuses are never read as a missing module.
void TestFinanceApi::notFoundRule_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("unavailable");

    QTest::newRow("404 HTML page") << 404 << QByteArray("text/html")
                                   << QByteArray("<html><title>404 Not Found</title></html>") << true;
    QTest::newRow("404 empty") << 404 << QByteArray() << QByteArray() << true;
    QTest::newRow("404 framework JSON") << 404 << QByteArray("application/json") << QByteArray(R"({"message":""})")
                                        << true;
    QTest::newRow("404 with a panel message")
        << 404 << QByteArray("application/json") << QByteArray(R"({"message":"充值订单不存在"})") << false;
    QTest::newRow("405") << 405 << QByteArray("text/html") << QByteArray("<h1>Method Not Allowed</h1>") << false;
    QTest::newRow("500") << 500 << QByteArray("application/json") << QByteArray(R"({"message":"Uh-oh"})") << false;
}

void TestFinanceApi::notFoundRule()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(bool, unavailable);

    FakePanel panel;
    panel.reply("GET", "/user/finance/deposit/check", PanelReply::raw(status, body, contentType));
    panel.reply("POST", "/user/finance/deposit/create", PanelReply::raw(status, body, contentType));
    tst::PanelSession session(panel);
    const FinanceApi finance(session.api());
    // Covers one GET and one POST, so that the rule holds for both ways of sending. The lambdas
    // have different types, and naming std::function gives the braced list a single one.
    for (auto run : {std::function<QCoro::Task<DepositOrder>()>([&] { return finance.checkDeposit("D1"); }),
             std::function<QCoro::Task<DepositOrder>()>([&] { return finance.createDeposit("10"); })}) {
        try {
            tst::await(run());
            QFAIL("expected a failure");
        } catch (const FinanceUnavailable&) {
            // Which handler runs is the result under test; a call that returns normally meets the
            // QFAIL above.
            QVERIFY(unavailable);
        } catch (const V2BoardApiException& e) {
            QVERIFY(!unavailable);
            // The original status has to survive, since callers can tell failures apart by it.
            QCOMPARE(e.statusCode(), status);
        }
    }
}

void TestFinanceApi::unavailableText()
{
    FakePanel panel;
    panel.financeEnabled = false;
    tst::PanelSession session(panel);
    // Makes a fresh request on each call and words the failure there and then, so the text follows
    // the language set just before. A call that does not fail gives an empty text, which matches
    // neither expectation.
    auto text = [&] {
        try {
            tst::await(FinanceApi(session.api()).overview());
        } catch (...) {
            return errorText(std::current_exception());
        }
        return QString();
    };
    tst::await(LocaleController::setCode("zh"));
    QCOMPARE(text(), QStringLiteral("财务中心未开通"));
    tst::await(LocaleController::setCode("en"));
    QCOMPARE(text(), QStringLiteral("Finance Center is not enabled"));
}

// The same bare 404 that means a missing module on a finance route stays an ordinary API error
// here, since these two routes are not part of the module.
void TestFinanceApi::routesOutsideTheModulePassErrorsOn()
{
    FakePanel panel;
    panel.reply("POST", "/user/transfer", PanelReply::text(404, "<title>Not Found</title>", "text/html"));
    panel.reply("GET", "/user/order/fetch", PanelReply::empty(404));
    tst::PanelSession session(panel);
    const FinanceApi finance(session.api());
    QVERIFY_THROWS_EXCEPTION(V2BoardApiException, tst::await(finance.transferCommission(100)));
    QVERIFY_THROWS_EXCEPTION(V2BoardApiException, tst::await(finance.nativeConsumes()));
}

void TestFinanceApi::pages_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count"); // -1: TypeError

    const QByteArray row = R"({"type":"deposit","account":"balance","amount":5000,"created_at":1})";
    // The total of 9 does not matter: the number of items comes from the two rows in the list.
    QTest::newRow("list") << QByteArray(R"({"data":{"list":[)" + row + "," + row + R"(],"total":9}})") << 2;
    // Entries that are not objects are left out one by one and do not spoil the page, so of three
    // entries one remains.
    QTest::newRow("a number among objects is skipped")
        << QByteArray(R"({"data":{"list":[)" + row + R"(,7,null]}})") << 1;
    QTest::newRow("data null") << QByteArray(R"({"data":null})") << 0;
    QTest::newRow("data a list") << QByteArray(R"({"data":[1]})") << 0;
    QTest::newRow("list missing") << QByteArray(R"({"data":{"total":0}})") << 0;
    QTest::newRow("list null") << QByteArray(R"({"data":{"list":null}})") << 0;
    // An absent or null list reads as an empty page, but a list of the wrong type is an error, so
    // a broken answer is not shown as "no records".
    QTest::newRow("list as text") << QByteArray(R"({"data":{"list":"none"}})") << -1;
}

void TestFinanceApi::pages()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    FakePanel panel;
    panel.reply("GET", "/user/finance/ledger/fetch", PanelReply::raw(200, answer, "application/json"));
    tst::PanelSession session(panel);
    const FinanceApi finance(session.api());
    if (count < 0) {
        QVERIFY_THROWS_EXCEPTION(TypeError, tst::await(finance.ledger()));
        return;
    }
    const auto page = tst::await(finance.ledger());
    QCOMPARE(page.items().size(), count);
    // An empty page has no first item to look at.
    if (count)
        QCOMPARE(page.items().first().amount(), 5000);
}

void TestFinanceApi::singleRecordWithoutObjectData()
{
    FakePanel panel;
    // The data is a text where an object is expected; the overview then takes its default values
    // instead of failing.
    panel.reply("GET", "/user/finance/overview", PanelReply::json(200, Json {{"data", "x"}}));
    {
        // The block ends the first session before the second one opens, so the two do not overlap.
        tst::PanelSession session(panel);
        const FinanceOverview o = tst::await(FinanceApi(session.api()).overview());
        QCOMPARE(o.depositMin(), 1000);
        QCOMPARE(o.depositMax(), 500000);
        QCOMPARE(o.withdrawMethods(), QStringList {"USDT-TRC20"});
    }

    // The real shapes, in the flavour that sends booleans as true/false.
    FakePanel xboard(FakePanel::Flavour::Xboard);
    tst::PanelSession other(xboard);
    const FinanceOverview real = tst::await(FinanceApi(other.api()).overview());
    QCOMPARE(real.balance(), xboard.account.balance);
    QVERIFY(real.depositEnabled());
    QCOMPARE(real.depositPresets(), (QList<qint64> {5000, 10000, 20000}));
    const DepositOrder created = tst::await(FinanceApi(other.api()).createDeposit("50"));
    // The request says "50" and the order comes back as 5000: the input is in whole units and the
    // result in hundredths.
    QCOMPARE(created.amount(), 5000);
    // The amount in USDT stays a text, so its decimals are kept as sent.
    QCOMPARE(created.usdt_amount(), std::optional<QString>("7.05"));
}

// Nine orders and one entry that is no order go in, and six records come out. Of the statuses 0 to
// 5, the orders with 1, 3 and 4 are kept and those with 0, 2 and 5 dropped; the three special
// orders added afterwards all pass.
void TestFinanceApi::nativeConsumes()
{
    FakePanel panel;
    Json list = Json::array();
    for (int status = 0; status <= 5; ++status)
        list.push_back(order(status));
    // Has to be skipped without stopping the orders that follow.
    list.push_back("not an order");
    // An absent plan and an unknown type have no name to show and get the general words "套餐" and
    // "订单".
    list.push_back(order(3, Json {{"period", "quarterly"}, {"type", 7}, {"plan", nullptr}}));
    Json noPeriod = order(4, Json {{"type", 2}});
    // Erased by hand, because extra can set a member but not take one away.
    noPeriod.erase("period");
    list.push_back(noPeriod);
    // Status and type arrive as texts and must count like numbers. If "3" were not understood the
    // order would be dropped and the count would be five.
    list.push_back(order(1, Json {{"status", "3"}, {"type", "4"}, {"period", "reset_price"}}));
    panel.reply("GET", "/user/order/fetch", panel.ok(list));
    tst::PanelSession session(panel);

    const QList<ConsumeRecord> records = tst::await(FinanceApi(session.api()).nativeConsumes());
    QCOMPARE(records.size(), 6);
    // The records keep the order of the answer; the timestamps tell which statuses got through.
    QCOMPARE(records[0].created_at(), 1700000001);
    QCOMPARE(records[1].created_at(), 1700000003);
    QCOMPARE(records[2].created_at(), 1700000004);
    QCOMPARE(records[0].planName(), QStringLiteral("基础套餐"));
    QCOMPARE(records[0].period(), l10n::tr(u"月付"));
    QCOMPARE(records[0].type(), l10n::tr(u"新购"));
    // The paid amount is the order's total alone; the 200 taken from the balance is reported
    // separately and not added to it.
    QCOMPARE(records[0].paidAmount(), 1500);
    QCOMPARE(records[0].balance_amount(), 200);
    QCOMPARE(records[3].planName(), l10n::tr(u"套餐"));
    QCOMPARE(records[3].period(), l10n::tr(u"季付"));
    QCOMPARE(records[3].type(), l10n::tr(u"订单"));
    // A missing period gives an empty label and not an error.
    QCOMPARE(records[4].period(), QString());
    QCOMPARE(records[4].type(), l10n::tr(u"续费"));
    QCOMPARE(records[5].type(), l10n::tr(u"流量重置"));
    QCOMPARE(records[5].period(), l10n::tr(u"流量重置"));
}

void TestFinanceApi::nativeConsumesShapes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count"); // -1: TypeError
    QTest::newRow("data missing") << QByteArray(R"({"total":0})") << 0;
    QTest::newRow("data null") << QByteArray(R"({"data":null})") << 0;
    // Here the data itself must be the list, so the object that a finance page would accept is a
    // type error.
    QTest::newRow("data an object") << QByteArray(R"({"data":{"list":[]}})") << -1;
    QTest::newRow("plan as text") << QByteArray(R"({"data":[{"status":3,"plan":"基础套餐"}]})") << -1;
    // The status is judged before the plan is read, so a malformed plan in a dropped order does no
    // harm; the row above has the same fault in a kept order and fails.
    QTest::newRow("plan as text on a dropped order") << QByteArray(R"({"data":[{"status":0,"plan":"x"}]})") << 0;
}

void TestFinanceApi::nativeConsumesShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    FakePanel panel;
    panel.reply("GET", "/user/order/fetch", PanelReply::raw(200, answer, "application/json"));
    tst::PanelSession session(panel);
    if (count < 0)
        QVERIFY_THROWS_EXCEPTION(TypeError, tst::await(FinanceApi(session.api()).nativeConsumes()));
    else
        QCOMPARE(tst::await(FinanceApi(session.api()).nativeConsumes()).size(), count);
}

// Several spellings lead to one label, such as "month_price" and "monthly". A key that is not
// known comes back unchanged, so the user sees the panel's own word instead of nothing.
void TestFinanceApi::periodLabels_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("label");
    QTest::newRow("month_price") << "month_price"
                                 << "月付";
    QTest::newRow("monthly") << "monthly"
                             << "月付";
    QTest::newRow("quarterly") << "quarterly"
                               << "季付";
    QTest::newRow("half_year_price") << "half_year_price"
                                     << "半年付";
    QTest::newRow("yearly") << "yearly"
                            << "年付";
    QTest::newRow("two_yearly") << "two_yearly"
                                << "两年付";
    QTest::newRow("three_year_price") << "three_year_price"
                                      << "三年付";
    QTest::newRow("onetime") << "onetime"
                             << "一次性";
    QTest::newRow("reset_traffic") << "reset_traffic"
                                   << "流量重置";
    QTest::newRow("unknown") << "weekly"
                             << "weekly";
    // Keys are compared exactly, so a capital letter makes a key unknown.
    QTest::newRow("case matters") << "Monthly"
                                  << "Monthly";
    QTest::newRow("empty") << ""
                           << "";
}

void TestFinanceApi::periodLabels()
{
    QFETCH(QString, key);
    QFETCH(QString, label);
    // Needed although no panel is involved, because setting the language stores it.
    tst::TempFolders folders;
    tst::await(LocaleController::setCode("zh"));
    QCOMPARE(FinanceApi::periodLabel(key), label);
}

QTEST_GUILESS_MAIN(TestFinanceApi)
#include "tst_finance_api.moc"
