/*
 * Checks how JSON answers about balances, promotion, invitations, orders and plans are read into
 * typed records. Most tests come in pairs: a slot ending in _data fills a table of JSON texts and
 * expected values, and the slot of the same name runs once per row, parses the JSON, builds the
 * record and compares its getters. The rows fix the defaults for absent or null keys, the
 * tolerance for numbers sent as texts, and the cases where a wrong nested kind must throw
 * TypeError. Labels are read under the current language, so one test switches it while it holds
 * records. The last test sends many kinds of record through a map of reader functions to check
 * money rounding.
 */
#include "core/errors.h"
#include "l10n/locale_controller.h"
#include "l10n/tr.h"
#include "panel/finance_overview.h"
#include "panel/finance_records.h"
#include "panel/invite_records.h"
#include "panel/page_result.h"
#include "panel/panel_order.h"
#include "panel/plan.h"
#include "panel/promo_overview.h"
#include "panel/promo_records.h"
#include "panel/user_info.h"
#include "support/test_helpers.h"

#include <QTest>

#include <QMap>

#include <functional>
#include <limits>

namespace {
// Numbers are compared through their text, which shows both the kind and the value ("15" vs "15.0").
QStringList texts(const QList<Number>& numbers)
{
    // Keeps the order of the input, so a list of texts can be compared position by position with
    // the expected column.
    QStringList out;
    for (const Number& n : numbers)
        out << n.toString();
    return out;
}

// Gives a braced list the exact type QList<qint64>. Test rows need this because a value streamed
// into a row must have the very type its column was declared with. The parentheses of the call
// also shield the commas from the QCOMPARE macro, which bare braces would not do.
QList<qint64> ints(std::initializer_list<qint64> values)
{
    return QList<qint64>(values);
}
} // namespace

// Qt Test runs the private slots as test functions in declaration order. It pairs a slot with its
// table purely by name, so renaming one without its _data partner leaves the test without rows.
class TestFinanceRecords : public QObject {
    Q_OBJECT

private slots:
    void financeOverview_data();
    void financeOverview();
    void promoOverview_data();
    void promoOverview();
    void nestedKindsAreChecked_data();
    void nestedKindsAreChecked();
    void ledgerLabel_data();
    void ledgerLabel();
    void textsInBothLanguages_data();
    void textsInBothLanguages();
    void ledgerAndConsume();
    void depositAndWithdraw();
    void promoRecordAndInvitee_data();
    void promoRecordAndInvitee();
    void inviteStat_data();
    void inviteStat();
    void inviteFetch();
    void inviteDetail();
    void pageResultKeepsOrder();
    void moneyRoundsToTheFen_data();
    void moneyRoundsToTheFen();
};

void TestFinanceRecords::financeOverview_data()
{
    QTest::addColumn<QString>("json");
    // Several getters are packed into one list column to keep the rows short. The order in the
    // note must match the order in which the test function builds its own list.
    QTest::addColumn<QList<qint64>>("amounts"); // balance, commission, frozen
    QTest::addColumn<bool>("depositEnabled");
    QTest::addColumn<QList<qint64>>("limits"); // deposit min, max, withdraw min
    QTest::addColumn<QList<qint64>>("presets");
    QTest::addColumn<bool>("withdrawEnabled");
    QTest::addColumn<QStringList>("methods");

    // Fixes the defaults: amounts are 0, both switches are off, the deposit limits are 1000 and
    // 500000, the withdrawal minimum is 10000, and a single withdrawal method is offered.
    QTest::newRow("empty object") << "{}" << ints({0, 0, 0}) << false << ints({1000, 500000, 10000}) << ints({})
                                  << false << QStringList {"USDT-TRC20"};
    // An explicit null for a whole section must read the same as a missing section and must not
    // throw.
    QTest::newRow("null sections") << R"({"deposit":null,"withdraw":null})" << ints({0, 0, 0}) << false
                                   << ints({1000, 500000, 10000}) << ints({}) << false << QStringList {"USDT-TRC20"};
    QTest::newRow("integers and 0/1 flags") << R"({"balance":1200,"commission_balance":300,"withdraw_frozen":50,
               "deposit":{"enable":1,"min":500,"max":100000,"presets":[1000,2000]},
               "withdraw":{"enable":0,"min":20000,"methods":["支付宝"]}})"
                                            << ints({1200, 300, 50}) << true << ints({500, 100000, 20000})
                                            << ints({1000, 2000}) << false << QStringList {"支付宝"};
    // Loose kinds in one row: "1200" and 300.0 become 1200 and 300, a null amount becomes 0,
    // spaces around " 20000 " are ignored, and the text "yes" switches a flag on. The maximum of
    // 100000.9 rounds up to 100001; cutting it off would give 100000.
    QTest::newRow("booleans, reals and texts")
        << R"({"balance":"1200","commission_balance":300.0,"withdraw_frozen":null,
               "deposit":{"enable":true,"min":"500","max":100000.9},
               "withdraw":{"enable":"yes","min":" 20000 "}})"
        << ints({1200, 300, 0}) << true << ints({500, 100001, 20000}) << ints({}) << true << QStringList {"USDT-TRC20"};
    // Entries that are zero, negative, unparsable or null are dropped, while "10000" is converted
    // and kept. The survivors 5000, 10000, 3000 stay in the order sent, so the reader must not
    // sort them.
    QTest::newRow("presets filtered in order")
        << R"({"deposit":{"presets":[5000,"10000",0,-1,"x",null,3000]}})" << ints({0, 0, 0}) << false
        << ints({1000, 500000, 10000}) << ints({5000, 10000, 3000}) << false << QStringList {"USDT-TRC20"};
    // The number 5 becomes the text "5", while an empty text is removed. The default method plays
    // no part here, because the list itself is present.
    QTest::newRow("methods: empty dropped, number kept")
        << R"({"withdraw":{"methods":["","USDT-TRC20",5]}})" << ints({0, 0, 0}) << false << ints({1000, 500000, 10000})
        << ints({}) << false << QStringList {"USDT-TRC20", "5"};
    // The default method stands in for an absent list only. A list sent empty means no methods,
    // and filling it in would offer one that the panel did not name.
    QTest::newRow("methods: empty list stays empty")
        << R"({"withdraw":{"methods":[]}})" << ints({0, 0, 0}) << false << ints({1000, 500000, 10000}) << ints({})
        << false << QStringList();
    QTest::newRow("unknown keys ignored")
        << R"({"extra":{"a":1},"deposit":{"enable":1,"other":[]}})" << ints({0, 0, 0}) << true
        << ints({1000, 500000, 10000}) << ints({}) << false << QStringList {"USDT-TRC20"};
}

void TestFinanceRecords::financeOverview()
{
    // QFETCH looks a column up by the variable's name and type, so these declarations must stay in
    // step with the addColumn calls.
    QFETCH(QString, json);
    QFETCH(QList<qint64>, amounts);
    QFETCH(bool, depositEnabled);
    QFETCH(QList<qint64>, limits);
    QFETCH(QList<qint64>, presets);
    QFETCH(bool, withdrawEnabled);
    QFETCH(QStringList, methods);

    const FinanceOverview o = FinanceOverview::fromJson(tst::parsedJson(json));
    QCOMPARE(ints({o.balance(), o.commission_balance(), o.withdraw_frozen()}), amounts);
    QCOMPARE(o.depositEnabled(), depositEnabled);
    QCOMPARE(ints({o.depositMin(), o.depositMax(), o.withdrawMin()}), limits);
    QCOMPARE(o.depositPresets(), presets);
    QCOMPARE(o.withdrawEnabled(), withdrawEnabled);
    QCOMPARE(o.withdrawMethods(), methods);
}

void TestFinanceRecords::promoOverview_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QList<qint64>>("counts"); // l1, l2, l3
    QTest::addColumn<QList<qint64>>("amounts"); // earned, pending, balance
    QTest::addColumn<QString>("rate");
    QTest::addColumn<bool>("distribution");
    QTest::addColumn<QStringList>("split");
    QTest::addColumn<bool>("firstTimeOnly");
    QTest::addColumn<qint64>("confirmDays");

    // Without any data the rate is 10, the whole split goes to the first level, first-time-only is
    // on and the confirmation period is 3 days. The literal is 3LL because the column holds
    // qint64; a plain 3 would be an int and not match the column type.
    QTest::newRow("empty object") << "{}" << ints({0, 0, 0}) << ints({0, 0, 0}) << "10" << false
                                  << QStringList {"100", "0", "0"} << true << 3LL;
    // The user's own rate is preferred over the general one: with 15 and 30 both present, the
    // result is 15.
    QTest::newRow("user rate text wins over rates")
        << R"({"user_rate":"15","rates":{"total_rate":30}})" << ints({0, 0, 0}) << ints({0, 0, 0}) << "15" << false
        << QStringList {"100", "0", "0"} << true << 3LL;
    QTest::newRow("user rate real kept real") << R"({"user_rate":12.5})" << ints({0, 0, 0}) << ints({0, 0, 0}) << "12.5"
                                              << false << QStringList {"100", "0", "0"} << true << 3LL;
    // A user rate that cannot be parsed counts as absent, so total_rate is used. The text "20.0"
    // must keep its decimal place, which shows that it was read as a real and not turned into the
    // integer 20.
    QTest::newRow("unparsable user rate falls back to total rate")
        << R"({"user_rate":"n/a","rates":{"total_rate":"20.0"}})" << ints({0, 0, 0}) << ints({0, 0, 0}) << "20.0"
        << false << QStringList {"100", "0", "0"} << true << 3LL;
    // The unparsable split entry "x" becomes 0 and is not dropped, unlike a bad deposit preset.
    // Position carries meaning in the split, so removing an entry would shift the later shares to
    // another level.
    QTest::newRow("full answer")
        << R"({"counts":{"l1":"4","l2":2,"l3":0},"earned":{"total":9900},"pending_commission":100,
               "commission_balance":"800","rates":{"total_rate":25,"distribution_enable":1,
               "split":[70,"20",10.5,"x"],"first_time_only":false,"confirm_days":"7"}})"
        << ints({4, 2, 0}) << ints({9900, 100, 800}) << "25" << true << QStringList {"70", "20", "10.5", "0"} << false
        << 7LL;
    // The split default of 100, 0, 0 applies to a missing list, not to an empty one. The text "0"
    // must read as false, although it is a text that is not empty.
    QTest::newRow("empty split stays empty") << R"({"rates":{"split":[],"first_time_only":"0"}})" << ints({0, 0, 0})
                                             << ints({0, 0, 0}) << "10" << false << QStringList() << false << 3LL;
}

void TestFinanceRecords::promoOverview()
{
    QFETCH(QString, json);
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<qint64>, amounts);
    QFETCH(QString, rate);
    QFETCH(bool, distribution);
    QFETCH(QStringList, split);
    QFETCH(bool, firstTimeOnly);
    QFETCH(qint64, confirmDays);

    const PromoOverview o = PromoOverview::fromJson(tst::parsedJson(json));
    QCOMPARE(ints({o.l1Count(), o.l2Count(), o.l3Count()}), counts);
    QCOMPARE(ints({o.totalEarned(), o.pending_commission(), o.commission_balance()}), amounts);
    QCOMPARE(o.rate().toString(), rate);
    QCOMPARE(o.distribution_enable(), distribution);
    // The split is compared as text so that 10.5 and 10, or 20 and 20.0, cannot pass for each
    // other.
    QCOMPARE(texts(o.split()), split);
    QCOMPARE(o.first_time_only(), firstTimeOnly);
    QCOMPARE(o.confirmDays(), confirmDays);
}

// The tolerance for scalars does not extend to containers: a section or list of the wrong kind
// must raise TypeError, so a malformed answer is not shown as a set of defaults. Null is the
// exception and reads as absent.
void TestFinanceRecords::nestedKindsAreChecked_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("fails");

    QTest::newRow("deposit text") << "finance"
                                  << R"({"deposit":"x"})" << true;
    // An empty list is still the wrong kind for a section, so it must not be mistaken for an empty
    // object.
    QTest::newRow("deposit list") << "finance"
                                  << R"({"deposit":[]})" << true;
    QTest::newRow("withdraw number") << "finance"
                                     << R"({"withdraw":0})" << true;
    QTest::newRow("presets object") << "finance"
                                    << R"({"deposit":{"presets":{}}})" << true;
    QTest::newRow("methods text") << "finance"
                                  << R"({"withdraw":{"methods":"USDT-TRC20"}})" << true;
    QTest::newRow("presets null") << "finance"
                                  << R"({"deposit":{"presets":null}})" << false;
    QTest::newRow("counts list") << "promo"
                                 << R"({"counts":[1,2,3]})" << true;
    QTest::newRow("earned number") << "promo"
                                   << R"({"earned":5})" << true;
    // The rates section is checked even when the user rate already decides the result. A reader
    // that looked at rates only when it needed the fallback would miss this.
    QTest::newRow("rates text even with user rate") << "promo"
                                                    << R"({"user_rate":5,"rates":"x"})" << true;
    QTest::newRow("split object") << "promo"
                                  << R"({"rates":{"split":{"a":1}}})" << true;
    QTest::newRow("split null") << "promo"
                                << R"({"rates":{"split":null}})" << false;
    // The elements of codes are checked too, and here null gets no leniency: a null entry inside
    // the list throws, whereas a null in place of the whole list is accepted.
    QTest::newRow("codes holding a text") << "invite"
                                          << R"({"codes":["abc"]})" << true;
    QTest::newRow("codes holding null") << "invite"
                                        << R"({"codes":[null]})" << true;
    QTest::newRow("codes object") << "invite"
                                  << R"({"codes":{"code":"a"}})" << true;
    QTest::newRow("stat text") << "invite"
                               << R"({"stat":"1,2,3,4,5"})" << true;
    QTest::newRow("codes and stat null") << "invite"
                                         << R"({"codes":null,"stat":null})" << false;
}

void TestFinanceRecords::nestedKindsAreChecked()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(bool, fails);

    const Json map = tst::parsedJson(json);
    // The two lambdas in a conditional expression have different types, so each is wrapped in
    // std::function to give the branches a common one. Every record name other than "finance" and
    // "promo" goes to the invite reader, so a misspelt name in a row would silently test that one.
    // Capturing map by reference works because build runs before map goes out of scope.
    const std::function<void()> build = record == u"finance"
        ? std::function<void()>([&] { FinanceOverview::fromJson(map); })
        : record == u"promo" ? std::function<void()>([&] { PromoOverview::fromJson(map); })
                             : std::function<void()>([&] { InviteFetchData::fromJson(map); });
    // Kept outside the try block so that a row expecting an error also fails when nothing is
    // thrown.
    bool threw = false;
    try {
        build();
    } catch (const TypeError& e) {
        threw = true;
        QVERIFY(!e.message().isEmpty());
        // std::current_exception only refers to this error while the handler is running, so the
        // log text has to be requested inside the catch block. For a TypeError it must equal the
        // message itself.
        QCOMPARE(failureLogText(std::current_exception()), e.message());
    }
    QCOMPARE(threw, fails);
}

// Expected labels go through l10n::tr, like the neutral text below, so these rows hold in
// whichever language is active when the test runs. The fixed wording of a few labels is checked in
// the test for both languages.
void TestFinanceRecords::ledgerLabel_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("label");

    QTest::newRow("deposit") << "deposit" << l10n::tr(u"充值到账");
    QTest::newRow("withdraw_freeze") << "withdraw_freeze" << l10n::tr(u"提现冻结");
    QTest::newRow("withdraw_refund") << "withdraw_refund" << l10n::tr(u"提现退回");
    QTest::newRow("withdraw_paid") << "withdraw_paid" << l10n::tr(u"提现已打款");
    QTest::newRow("commission_transfer") << "commission_transfer" << l10n::tr(u"佣金转入");
    // Any other type reads as a neutral text, never as the panel's code.
    QTest::newRow("unknown code") << "rebate_adjust" << l10n::tr(u"余额变动");
    // This type is spelt exactly like the label of a deposit, yet it must get the neutral text:
    // labels are looked up by code alone.
    QTest::newRow("Chinese type") << "充值到账" << l10n::tr(u"余额变动");
    QTest::newRow("case matters") << "Deposit" << l10n::tr(u"余额变动");
    QTest::newRow("empty") << "" << l10n::tr(u"余额变动");
}

void TestFinanceRecords::ledgerLabel()
{
    QFETCH(QString, type);
    QFETCH(QString, label);
    const LedgerRecord r = LedgerRecord::fromJson(Json {{"type", type.toStdString()}});
    QCOMPARE(r.label(), label);
}

// Expected texts are written out here and not taken from l10n::tr, since a missing or wrong
// translation would otherwise change both sides of the comparison alike.
void TestFinanceRecords::textsInBothLanguages_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("paid");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("order");

    QTest::addColumn<QString>("transfer");
    QTest::addColumn<QString>("neutral");

    QTest::newRow("English") << "en"
                             << "Withdrawal paid"
                             << "Plan"
                             << "Order"
                             << "Commission transfer"
                             << "Balance change";
    QTest::newRow("Chinese") << "zh"
                             << "提现已打款"
                             << "套餐"
                             << "订单"
                             << "佣金转入"
                             << "余额变动";
}

// Builds the records once, compares them in the row's language, then switches to the other
// language and reads the same objects again. A record that stored its translated text on
// construction would pass the first half and fail the second.
void TestFinanceRecords::textsInBothLanguages()
{
    QFETCH(QString, code);
    QFETCH(QString, paid);
    QFETCH(QString, plan);
    QFETCH(QString, order);
    QFETCH(QString, transfer);
    QFETCH(QString, neutral);

    tst::TempFolders folders;
    // The switch is awaited so that the language is in place before any label is read.
    tst::await(LocaleController::setCode(code));
    const LedgerRecord ledger = LedgerRecord::fromJson(Json {{"type", "withdraw_paid"}});
    const LedgerRecord transferred = LedgerRecord::fromJson(Json {{"type", "commission_transfer"}});
    const LedgerRecord other = LedgerRecord::fromJson(Json {{"type", "提现已打款"}});
    // With no fields at all, the plan name and type must come from the record's own fallback
    // texts, which makes this the record to watch across the language switch.
    const ConsumeRecord consume = ConsumeRecord::fromJson(Json::object());
    // The counterpart with texts sent by the panel, which must survive the switch untouched.
    const ConsumeRecord sent = ConsumeRecord::fromJson(Json {{"plan_name", "年度"}, {"type", "新购"}});
    // The other way to get a consume record is from a panel order. Here the period is a code, the
    // type is the number 2 and the plan is null, so all three displayed texts have to be supplied
    // by the program.
    const ConsumeRecord native = ConsumeRecord::fromOrder(
        PanelOrder::fromJson(Json {{"status", 3}, {"period", "quarterly"}, {"type", 2}, {"plan", nullptr}}));
    const bool en = code == u"en";
    QCOMPARE(ledger.label(), paid);
    QCOMPARE(transferred.label(), transfer);
    QCOMPARE(other.label(), neutral); // a type is a code, also when it reads like a name
    QCOMPARE(consume.planName(), plan);
    QCOMPARE(consume.type(), order);
    QCOMPARE(native.planName(), plan);
    QCOMPARE(native.period(), en ? QStringLiteral("Quarterly") : QStringLiteral("季付"));
    QCOMPARE(native.type(), en ? QStringLiteral("Renew") : QStringLiteral("续费"));

    // Texts the records supply themselves follow the language when they are read, so records held
    // across a change of language show the new one; the panel's own texts stay as sent.
    tst::await(LocaleController::setCode(en ? QStringLiteral("zh") : QStringLiteral("en")));
    QVERIFY(ledger.label() != paid);
    QVERIFY(consume.planName() != plan);
    QVERIFY(consume.type() != order);
    QCOMPARE(native.period(), en ? QStringLiteral("季付") : QStringLiteral("Quarterly"));
    QCOMPARE(native.type(), en ? QStringLiteral("续费") : QStringLiteral("Renew"));
    QCOMPARE(sent.planName(), QStringLiteral("年度"));
    QCOMPARE(sent.type(), QStringLiteral("新购"));
    tst::await(LocaleController::setCode(QString()));
}

void TestFinanceRecords::ledgerAndConsume()
{
    // The amount arrives as the text "-500" and must keep its sign. A null remark becomes an empty
    // optional, which keeps "no remark" apart from a remark without text.
    const LedgerRecord ledger = LedgerRecord::fromJson(tst::parsedJson(
        R"({"type":"withdraw_freeze","account":"commission","amount":"-500","remark":null,"created_at":1741132800})"));
    QCOMPARE(ledger.type(), QStringLiteral("withdraw_freeze"));
    QCOMPARE(ledger.account(), QStringLiteral("commission"));
    QCOMPARE(ledger.amount(), -500);
    QCOMPARE(ledger.remark(), std::nullopt);
    QCOMPARE(ledger.created_at(), 1741132800);
    // A remark sent as a number is turned into text, and a missing time reads as 0.
    const LedgerRecord withRemark = LedgerRecord::fromJson(tst::parsedJson(R"({"remark":12})"));
    QCOMPARE(withRemark.remark(), std::optional<QString>(QStringLiteral("12")));
    QCOMPARE(withRemark.created_at(), 0);

    // Only the plan name and type have fallback texts. A missing period stays empty, so nothing is
    // invented for it.
    const ConsumeRecord empty = ConsumeRecord::fromJson(Json::object());
    QCOMPARE(empty.planName(), l10n::tr(u"套餐"));
    QCOMPARE(empty.type(), l10n::tr(u"订单"));
    QCOMPARE(empty.period(), QString());
    QCOMPARE(empty.paidAmount(), 0);

    const ConsumeRecord paid = ConsumeRecord::fromJson(tst::parsedJson(
        R"({"plan_name":"","period":"month_price","type":"renew","paid_amount":1999.0,"balance_amount":"500","created_at":"1700000000"})"));
    QCOMPARE(paid.planName(), QString()); // a text, even empty, is kept
    QCOMPARE(paid.period(), QStringLiteral("month_price"));
    QCOMPARE(paid.type(), QStringLiteral("renew"));
    QCOMPARE(paid.paidAmount(), 1999);
    QCOMPARE(paid.balance_amount(), 500);
    QCOMPARE(paid.created_at(), 1700000000);
}

void TestFinanceRecords::depositAndWithdraw()
{
    // The trade number is an identifier, so it becomes text even when sent as a number;
    // 20250305123 is too large for 32 bits and must come through with all its digits.
    const DepositOrder d = DepositOrder::fromJson(tst::parsedJson(
        R"({"trade_no":20250305123,"amount":"5000","usdt_amount":6.9,"receive_address":"TXyz","payment_url":null,
            "status":"1","expire_at":1741133700,"created_at":1741132800})"));
    QCOMPARE(d.trade_no(), QStringLiteral("20250305123"));
    QCOMPARE(d.amount(), 5000);
    QCOMPARE(d.usdt_amount(), std::optional<QString>(QStringLiteral("6.9")));
    QCOMPARE(d.receive_address(), std::optional<QString>(QStringLiteral("TXyz")));
    QCOMPARE(d.payment_url(), std::nullopt);
    QCOMPARE(d.status(), 1);
    QCOMPARE(d.expire_at(), 1741133700);
    QCOMPARE(d.created_at(), 1741132800);
    // The USDT amount is carried as text and never normalised: 7 gives "7", while "7.000000" keeps
    // its zeros. Passing it through a floating-point number could change what was sent.
    QCOMPARE(DepositOrder::fromJson(tst::parsedJson(R"({"usdt_amount":7})")).usdt_amount(),
        std::optional<QString>(QStringLiteral("7")));
    QCOMPARE(DepositOrder::fromJson(tst::parsedJson(R"({"usdt_amount":"7.000000"})")).usdt_amount(),
        std::optional<QString>(QStringLiteral("7.000000")));

    const WithdrawRecord w = WithdrawRecord::fromJson(tst::parsedJson(
        R"({"amount":10000,"method":"USDT-TRC20","account":"TAbc","status":2,"remark":"地址错误","created_at":5})"));
    QCOMPARE(w.amount(), 10000);
    QCOMPARE(w.method(), QStringLiteral("USDT-TRC20"));
    QCOMPARE(w.account(), QStringLiteral("TAbc"));
    QCOMPARE(w.status(), 2);
    QCOMPARE(w.remark(), std::optional<QString>(QStringLiteral("地址错误")));
    QCOMPARE(w.created_at(), 5);
    // An empty withdrawal reads as status 0, the same value as an explicit 0, while a missing
    // remark stays distinguishable as an empty optional.
    const WithdrawRecord blank = WithdrawRecord::fromJson(Json::object());
    QCOMPARE(blank.status(), 0);
    QCOMPARE(blank.remark(), std::nullopt);
}

// One JSON object feeds two readers, PromoRecord and Invitee. The "from" column is the expected
// value for both the sender and the invitee's email, so a row that sets one key must set the other
// to the same text.
void TestFinanceRecords::promoRecordAndInvitee_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("level");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QList<qint64>>("amounts"); // order amount, amount, created
    QTest::addColumn<bool>("hasPaid");

    QTest::newRow("empty: level 1") << "{}" << 1LL << "" << ints({0, 0, 0}) << false;
    // The fallback level is 1, not the 0 used for other numbers, and it covers unparsable values
    // as well as missing ones.
    QTest::newRow("unparsable level: 1") << R"({"level":"top"})" << 1LL << "" << ints({0, 0, 0}) << false;
    QTest::newRow("typed") << R"({"level":2,"from":"a***@b.cn","order_amount":1999,"amount":199,"created_at":9,
                                 "email":"a***@b.cn","has_paid":true})"
                           << 2LL << "a***@b.cn" << ints({1999, 199, 9}) << true;
    QTest::newRow("texts and 0/1") << R"({"level":"3","order_amount":"1999","amount":199.9,"has_paid":1})" << 3LL << ""
                                   << ints({1999, 200, 0}) << true; // money rounds to the fen
    // A has_paid sent as the text "0" must read as false; a plain test for a non-empty text would
    // report the invitee as paid.
    QTest::newRow("has_paid text 0") << R"({"has_paid":"0"})" << 1LL << "" << ints({0, 0, 0}) << false;
}

void TestFinanceRecords::promoRecordAndInvitee()
{
    QFETCH(QString, json);
    QFETCH(qint64, level);
    QFETCH(QString, from);
    QFETCH(QList<qint64>, amounts);
    QFETCH(bool, hasPaid);

    const Json map = tst::parsedJson(json);
    const PromoRecord p = PromoRecord::fromJson(map);
    QCOMPARE(p.level(), level);
    QCOMPARE(p.from(), from);
    QCOMPARE(ints({p.order_amount(), p.amount(), p.created_at()}), amounts);
    // Built from the same object as the promo record, which also shows that each reader ignores
    // the keys meant for the other.
    const Invitee i = Invitee::fromJson(map);
    QCOMPARE(i.email(), from);
    // The creation time is the third entry of the amounts column, shared by both records.
    QCOMPARE(i.created_at(), amounts[2]);
    QCOMPARE(i.has_paid(), hasPaid);
}

// The statistics have no keys, only positions: registered count, total, pending, rate, available.
// The rows check what happens when the list is too short, too long or holds odd values.
void TestFinanceRecords::inviteStat_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<qint64>("registered");
    QTest::addColumn<QStringList>("numbers"); // total, pending, rate, available

    // With fewer than five elements the whole list is discarded, even the values that are present:
    // 3 and 1200 both read as 0.
    QTest::newRow("four elements: zeros") << "[3,1200,0,20]" << 0LL << QStringList {"0", "0", "0", "0"};
    QTest::newRow("empty") << "[]" << 0LL << QStringList {"0", "0", "0", "0"};
    QTest::newRow("five integers") << "[3,1200,100,20,1100]" << 3LL << QStringList {"1200", "100", "20", "1100"};
    // These figures are Number values and are not rounded like the money fields, so 0.5 stays 0.5
    // and 1200.0 keeps its decimal place.
    QTest::newRow("reals kept as sent") << "[3,1200.0,0.5,12.5,1100]" << 3LL
                                        << QStringList {"1200.0", "0.5", "12.5", "1100"};
    // In a list of full length, bad entries turn into 0 in place, so "7.5" is still found at the
    // fifth position.
    QTest::newRow("texts and junk") << R"(["4","1200","x",null,"7.5"])" << 4LL << QStringList {"1200", "0", "0", "7.5"};
    QTest::newRow("extra elements ignored") << "[1,2,3,4,5,6,7]" << 1LL << QStringList {"2", "3", "4", "5"};
    // Called directly, fromList turns an object into zeros without throwing. The error for a stat
    // sent as text, checked earlier, arises when the answer is read through InviteFetchData.
    QTest::newRow("not a list") << R"({"a":1})" << 0LL << QStringList {"0", "0", "0", "0"};
}

void TestFinanceRecords::inviteStat()
{
    QFETCH(QString, json);
    QFETCH(qint64, registered);
    QFETCH(QStringList, numbers);

    const InviteStat s = InviteStat::fromList(tst::parsedJson(json));
    QCOMPARE(s.registeredCount(), registered);
    QCOMPARE(texts({s.totalCommission(), s.pendingCommission(), s.commissionRate(), s.availableCommission()}), numbers);
}

void TestFinanceRecords::inviteFetch()
{
    // Both flavours: v2board sends an id and a 0/1 status, Xboard a boolean status.
    const InviteFetchData data = InviteFetchData::fromJson(tst::parsedJson(
        R"({"codes":[{"id":1,"user_id":9,"code":"AbCd1234","pv":3,"status":0,"created_at":1700000000,"updated_at":1},
                     {"user_id":9,"code":"EfGh5678","pv":0,"status":false,"created_at":"1700000100"},
                     {}],
            "stat":[2,3000,500,20,2500]})"));
    QCOMPARE(data.codes().size(), 3);
    QCOMPARE(data.codes()[0].code(), QStringLiteral("AbCd1234"));
    QCOMPARE(data.codes()[0].created_at(), 1700000000);
    QCOMPARE(data.codes()[1].code(), QStringLiteral("EfGh5678"));
    QCOMPARE(data.codes()[1].created_at(), 1700000100);
    // An empty object still counts as a code entry, with an empty code. It is not dropped, so the
    // list has three entries, and it does not throw as a null entry would.
    QCOMPARE(data.codes()[2].code(), QString());
    QCOMPARE(data.stat().registeredCount(), 2);
    QCOMPARE(data.stat().availableCommission().toString(), QStringLiteral("2500"));

    // Missing keys give an empty code list and zeroed statistics, so callers can read both without
    // checking first.
    const InviteFetchData empty = InviteFetchData::fromJson(Json::object());
    QVERIFY(empty.codes().isEmpty());
    QCOMPARE(empty.stat().registeredCount(), 0);
    QCOMPARE(empty.stat().commissionRate().toString(), QStringLiteral("0"));
}

void TestFinanceRecords::inviteDetail()
{
    const InviteDetail d = InviteDetail::fromJson(
        tst::parsedJson(R"({"commission_status":"2","commission_balance":199.5,"created_at":7})"));
    // The status is converted from the text "2" to a number, but the commission keeps its
    // fraction: 199.5 is not rounded to 200 here.
    QCOMPARE(d.commission_status(), 2);
    QCOMPARE(d.commission_balance().toString(), QStringLiteral("199.5"));
    QCOMPARE(d.created_at(), 7);
    const InviteDetail e = InviteDetail::fromJson(tst::parsedJson(R"({"commission_balance":"300"})"));
    QCOMPARE(e.commission_status(), 0);
    // The status getter returns 0 both for a missing status and for a real 0. Callers that must
    // tell the two apart have to ask hasCommissionStatus.
    QVERIFY(!e.hasCommissionStatus());
    QVERIFY(d.hasCommissionStatus());
    QVERIFY(e.commission_balance() == Number(300));
    // v2board's own details list: the commission under "get_amount", no status.
    const InviteDetail v = InviteDetail::fromJson(
        tst::parsedJson(R"({"id":9,"order_amount":1500,"get_amount":150,"created_at":1700000000})"));
    QVERIFY(v.commission_balance() == Number(150));
    QVERIFY(!v.hasCommissionStatus());
    // Both present: the commission balance wins.
    const InviteDetail both = InviteDetail::fromJson(
        tst::parsedJson(R"({"commission_balance":90,"get_amount":150,"commission_status":3})"));
    QVERIFY(both.commission_balance() == Number(90));
    QCOMPARE(both.commission_status(), 3);
}

void TestFinanceRecords::pageResultKeepsOrder()
{
    // The amounts 3, 1, 2 are neither ascending nor descending, so sorting or reversing the items
    // anywhere on the way would show.
    const Json list = tst::parsedJson(R"([{"amount":3},{"amount":1},{"amount":2}])");
    QList<PromoRecord> items;
    for (const Json& e : list)
        items << PromoRecord::fromJson(e);
    const PageResult<PromoRecord> page(items);
    QCOMPARE(page.items().size(), 3);
    QCOMPARE(ints({page.items()[0].amount(), page.items()[1].amount(), page.items()[2].amount()}), ints({3, 1, 2}));
    // A default-constructed page must hold no items.
    QVERIFY(PageResult<Invitee>().items().isEmpty());
}

namespace {
// Every money field of every record, in the order of the record's reader below.
using MoneyFields = std::function<QList<qint64>(const Json&)>;
// Maps a record's name to a function that builds that record from JSON and returns its money
// fields as one list. The names are the ones used in the "record" column of the rounding table, so
// a new record needs an entry here and a row there.
const QMap<QString, MoneyFields>& moneyReaders()
{
    // Built on the first call and kept until the program ends, which is why returning a reference
    // to it is valid.
    static const QMap<QString, MoneyFields> readers {
        {"Plan",
            [](const Json& m) {
                QList<qint64> out;
                const Plan p = Plan::fromJson(m);
                // The order follows Plan::priceFields, so the expected list in the plan row
                // depends on it. A price that is not offered shows as -1, which keeps it apart
                // from a price of 0.
                for (const QString& field : Plan::priceFields())
                    out << p.price(field).value_or(-1);
                return out;
            }},
        {"PanelOrder",
            [](const Json& m) {
                const PanelOrder o = PanelOrder::fromJson(m);
                return ints({o.totalAmount(), o.balance_amount()});
            }},
        {"UserInfo", [](const Json& m) { return ints({UserInfo::fromJson(m).balance()}); }},
        {"FinanceOverview",
            [](const Json& m) {
                const FinanceOverview o = FinanceOverview::fromJson(m);
                // The six fixed fields come first and the presets follow, so the length of the
                // result varies with the number of presets that survive filtering.
                return ints({o.balance(), o.commission_balance(), o.withdraw_frozen(), o.depositMin(), o.depositMax(),
                           o.withdrawMin()})
                    + o.depositPresets();
            }},
        {"PromoOverview",
            [](const Json& m) {
                const PromoOverview o = PromoOverview::fromJson(m);
                return ints({o.totalEarned(), o.pending_commission(), o.commission_balance()});
            }},
        {"LedgerRecord", [](const Json& m) { return ints({LedgerRecord::fromJson(m).amount()}); }},
        {"ConsumeRecord",
            [](const Json& m) {
                const ConsumeRecord r = ConsumeRecord::fromJson(m);
                return ints({r.paidAmount(), r.balance_amount()});
            }},
        {"DepositOrder", [](const Json& m) { return ints({DepositOrder::fromJson(m).amount()}); }},
        {"WithdrawRecord", [](const Json& m) { return ints({WithdrawRecord::fromJson(m).amount()}); }},
        {"PromoRecord",
            [](const Json& m) {
                const PromoRecord r = PromoRecord::fromJson(m);
                return ints({r.order_amount(), r.amount()});
            }},
    };
    return readers;
}
} // namespace

// One panel flavour computes fen from yuan in floating point: 199 yuan arrives as
// 19899.999999999996. Every amount reads to the nearest fen, as a number or as a text, and an
// integer stays exactly as sent.
void TestFinanceRecords::moneyRoundsToTheFen_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("json");
    QTest::addColumn<QList<qint64>>("amounts");

    // The year price is 2^53 + 1, which a double cannot represent, so it only survives if integers
    // never pass through floating point. The one-time price of 1e30 exceeds qint64 and must stop
    // at its maximum. The half-year price of -0.4 rounds to 0, and the three -1 entries are prices
    // that were not sent.
    QTest::newRow("plan")
        << "Plan"
        << R"({"month_price":19899.999999999996,"quarter_price":"1998.9999999999998","half_year_price":-0.4,
                                 "year_price":9007199254740993,"onetime_price":1e30})"
        << ints({19900, 1999, 0, 9007199254740993, -1, -1, std::numeric_limits<qint64>::max(), -1});
    QTest::newRow("panel order") << "PanelOrder"
                                 << R"({"total_amount":19899.999999999996,"balance_amount":"49.99999999"})"
                                 << ints({19900, 50});
    // A half rounds up: 1234.5 gives 1235, where rounding to the even neighbour would give 1234.
    // The frozen amount of 0.5 in the next row gives 1 for the same reason.
    QTest::newRow("user balance") << "UserInfo"
                                  << R"({"balance":1234.5})" << ints({1235});
    // The preset "0.4" is missing from the result because presets are filtered after rounding: it
    // becomes 0 and is dropped. A test of the raw value would find it above zero and leave a
    // preset of 0 in the list.
    QTest::newRow("finance overview")
        << "FinanceOverview"
        << R"({"balance":19899.999999999996,"commission_balance":"149.99999999999997","withdraw_frozen":0.5,
               "deposit":{"min":999.9999999999999,"max":"500000.0","presets":[4999.999999999999,"0.4",10000]},
               "withdraw":{"min":9999.999999999998}})"
        << ints({19900, 150, 1, 1000, 500000, 10000, 5000, 10000});
    // Negative amounts go to the nearest fen as well: -0.6 gives -1, while the -0.4 in the plan
    // row gives 0.
    QTest::newRow("promo overview")
        << "PromoOverview"
        << R"({"earned":{"total":4499.999999999999},"pending_commission":"1199.6","commission_balance":-0.6})"
        << ints({4500, 1200, -1});
    // Cutting off the fraction would give -149 here, so this row catches a reader that truncates
    // toward zero.
    QTest::newRow("ledger entry") << "LedgerRecord"
                                  << R"({"amount":-149.99999999999997})" << ints({-150});
    QTest::newRow("spending") << "ConsumeRecord"
                              << R"({"paid_amount":19899.999999999996,"balance_amount":"500.2"})" << ints({19900, 500});
    QTest::newRow("top-up") << "DepositOrder"
                            << R"({"amount":4999.999999999999})" << ints({5000});
    QTest::newRow("withdrawal") << "WithdrawRecord"
                                << R"({"amount":"9999.999999999998"})" << ints({10000});
    QTest::newRow("commission") << "PromoRecord"
                                << R"({"order_amount":1499.9999999999998,"amount":149.99999999999997})"
                                << ints({1500, 150});
}

void TestFinanceRecords::moneyRoundsToTheFen()
{
    QFETCH(QString, record);
    QFETCH(QString, json);
    QFETCH(QList<qint64>, amounts);
    // Checked first because value() returns an empty std::function for an unknown name, and
    // calling that would throw instead of reporting a clear failure.
    QVERIFY(moneyReaders().contains(record));
    QCOMPARE(moneyReaders().value(record)(tst::parsedJson(json)), amounts);
}

// Generates a main function that runs the tests without a graphical application, so no display is
// needed. The .moc include after it is required because the class with Q_OBJECT is defined in a
// .cpp file and not in a header.
QTEST_GUILESS_MAIN(TestFinanceRecords)
#include "tst_finance_records.moc"
