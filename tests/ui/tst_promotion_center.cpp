// The promotion centre on the screen rig against the fake panel: full and native mode, the
// commission figures, the rules, codes and links, the record lists, code generation, withdrawal
// and transfer, and pictures of each state in both languages.
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "support/time_zone_override.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/promo/amount_dialog.h"
#include "ui/screens/promo/promotion_center_screen.h"
#include "ui/screens/promo/promotion_controller.h"
#include "ui/screens/promo/withdraw_dialog.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/ledger/fin_empty.h"
#include "ui/widgets/ledger/fin_field.h"
#include "ui/widgets/ledger/fin_row.h"
#include "ui/widgets/ledger/fin_segment.h"
#include "ui/widgets/ledger/fin_stat.h"
#include "ui/widgets/ledger/fin_unavailable.h"
#include "ui/widgets/text_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using tst::PanelReply;

namespace {

// 34 characters starting with T, the form the withdrawal dialog accepts. The failing rows of the
// withdrawal table are cut from it: one character shorter, or with the last one swapped for a
// zero.
const QString address = QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE");

// The language and the clock are set in the constructor, so they are in place before a test shows
// its page. The language goes through a static call and can outlive one test, so each new Rig sets
// its own again.
struct Rig : tst::ScreenRig {
    explicit Rig(Options options = {}, const QString& language = QStringLiteral("zh"))
        : ScreenRig(options)
    {
        tst::await(LocaleController::setCode(language));
        // In milliseconds, the same instant as the created_at of 1700000000 seconds used in the
        // record lists.
        folders().clock().pin(1'700'000'000'000);
    }
};

// Wraps a list in the panel's paged form, with the list's own length as the total.
Json pageJson(Json list)
{
    // Read before the list is moved from in the next statement; taken after the move, the size
    // would be that of an emptied value.
    const auto total = list.size();
    return Json {{"list", std::move(list)}, {"total", total}};
}

// The request's JSON written back in compact form, so a whole body can be compared as one string,
// key order included. A body that doesn't parse becomes an empty Json and fails the comparison
// instead of crashing the test.
QString body(const tst::PanelRequest& request)
{
    return QString::fromStdString(request.json().value_or(Json()).dump());
}

// Finds a widget by its object name at any depth below root. It returns null when the name is
// missing or the widget is not a T, which lets tests use it as an absence check; elsewhere the
// result is used directly, so a renamed key crashes there.
template <class T = QWidget>
T* byKey(QWidget* root, const QString& key)
{
    return root->findChild<T*>(key);
}

// Rows come in child order and hidden ones are included. Tests compare them by position, so they
// rely on the page creating rows in list order.
QList<FinRow*> rows(QWidget* page)
{
    return page->findChildren<FinRow*>();
}

// One "title|trailing" string per row, so a single comparison checks the number of rows, their
// order and both texts.
QStringList trailings(QWidget* page)
{
    QStringList out;
    for (FinRow* r : rows(page))
        out << r->title() + u'|' + r->trailing();
    return out;
}

// Waits until neither the overviews nor the record list is loading. A timeout returns from this
// helper alone: the failure is recorded, but the calling test runs on to its next statement.
void settled(PromotionCenterScreen* page)
{
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
}

// The finance overview with withdrawal open, these methods and a minimum of 100 yuan.
void withdrawalSettings(tst::FakePanel& panel, const Json& methods)
{
    // The handler reads the account on each request, so a balance changed later in a test shows up
    // at the next refresh. The methods are copied in and stay fixed until the route is set again.
    // Amounts are fen: a min of 10000 is 100 yuan.
    panel.on("GET", "/user/finance/overview", [&panel, methods](const tst::PanelRequest&) {
        return panel.ok(Json {{"balance", panel.account.balance},
            {"commission_balance", panel.account.commissionBalance}, {"withdraw_frozen", 0},
            {"deposit", {{"enable", 1}}}, {"withdraw", {{"enable", 1}, {"min", 10000}, {"methods", methods}}}});
    });
}

} // namespace

// Qt Test runs the private slots in order and calls a slot once for each row of its _data partner.
// Each test builds its own Rig, so panel, page and request counts start afresh; the clipboard
// belongs to the whole process.
class TestPromotionCenter : public QObject {
    Q_OBJECT

private slots:
    void fullMode();
    void nativeMode();
    void moduleGoneClearsTheOverviews();
    void overviewFailureKeepsTheReferralOverview();
    void figuresNoPanelCanMean();
    void rules_data();
    void rules();
    void recordTexts();
    void fiveCodesAndLinks();
    void generateOnce();
    void withdrawal_data();
    void withdrawal();
    void withdrawalMethods();
    void transfer_data();
    void transfer();
    void requestFailures_data();
    void requestFailures();
    void listAndOverviewFailures_data();
    void listAndOverviewFailures();
    void englishRulesAndButtons_data();
    void englishRulesAndButtons();
    void followsTheLanguage();
    void gallery_data();
    void gallery();
};

// With the finance module on, the figures come from the overviews and all three lists are offered.
// The second half checks which lists are fetched again when the tab or the level changes.
void TestPromotionCenter::fullMode()
{
    Rig rig;
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QCOMPARE(byKey<FinStat>(page, "promo-withdrawable")->value(), QStringLiteral("30"));
    QCOMPARE(byKey<FinStat>(page, "promo-total")->value(), QStringLiteral("45"));
    QCOMPARE(byKey<FinStat>(page, "promo-pending")->value(), QStringLiteral("12"));
    // isHidden() asks whether this widget itself was hidden; !isVisible() would also hold if just
    // a parent were hidden.
    QVERIFY(byKey(page, "promo-invited")->isHidden());
    QVERIFY(page->findChild<FinUnavailable*>()->isHidden());
    QCOMPARE(byKey<QLabel>(page, "promo-rule-0")->text(), QStringLiteral("直推返佣 10%"));
    QCOMPARE(byKey<ActionButton>(page, "promo-withdraw")->label(), QStringLiteral("申请提现"));
    QVERIFY(byKey(page, "promo-withdraw")->isEnabled());
    QVERIFY(byKey(page, "promo-transfer")->isEnabled());
    // The order matters: a chip's position is the controller's tab number, so 0 is the commission
    // records, 1 the invited users and 2 the withdrawals.
    QCOMPARE(page->findChild<FinSegment*>()->items(), QStringList({"推广记录", "下级名单", "提现记录"}));
    QCOMPARE(trailings(page), QStringList({"直推 · a***@example.com|+1.50"}));

    // The invited users: level 1 first, then only that list again for another level.
    tst::tap(page->findChild<FinSegment*>()->chip(1));
    settled(page);
    QCOMPARE(rig.panel().requestsTo("/user/finance/promo/invitees").last().queryValue("level"), QStringLiteral("1"));
    auto* levels = byKey<FinSegment>(page, "promo-level");
    QVERIFY(levels->isVisible());
    // Counted before the level changes, so that the equal count afterwards proves the commission
    // records were not fetched again.
    const int records = rig.panel().count("GET", "/user/finance/promo/records");
    tst::tap(levels->chip(2));
    settled(page);
    // Chips count from 0 and levels from 1, so chip 2 asks for level 3.
    QCOMPARE(rig.panel().requestsTo("/user/finance/promo/invitees").last().queryValue("level"), QStringLiteral("3"));
    QCOMPARE(rig.panel().count("GET", "/user/finance/promo/records"), records);
    QCOMPARE(page->controller()->level(), 3);
    QCOMPARE(trailings(page), QStringList({"b***@example.com|未购买"}));
}

// Without the finance module the page falls back to the panel's own invite statistics: one list,
// no withdrawal, but a working transfer to the balance.
void TestPromotionCenter::nativeMode()
{
    Rig rig;
    // Set before the page is shown, because the page starts loading then and picks its mode from
    // the answers.
    rig.panel().financeEnabled = false;
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QVERIFY(page->controller()->native());
    QVERIFY(!page->findChild<FinUnavailable*>()->isHidden());
    // The invite statistics are fen: the account's 3000 reads 30 yuan.
    QCOMPARE(byKey<FinStat>(page, "promo-withdrawable")->value(), QStringLiteral("30"));
    QCOMPARE(byKey<FinStat>(page, "promo-total")->value(), QStringLiteral("45"));
    // This figure is hidden in full mode and takes its place here.
    QCOMPARE(byKey<FinStat>(page, "promo-invited")->value(), QStringLiteral("3"));
    QCOMPARE(page->findChild<FinSegment*>()->items(), QStringList({"返佣记录"}));
    // v2board's details carry "get_amount".
    QCOMPARE(trailings(page), QStringList({"返佣|+1.50"}));
    // The button stays on the page but says that withdrawal is not open, and it is disabled.
    auto* withdraw = byKey<ActionButton>(page, "promo-withdraw");
    QCOMPARE(withdraw->label(), QStringLiteral("提现未开通"));
    QVERIFY(!withdraw->isEnabled());

    // The transfer still works from the invite statistics.
    tst::tap(byKey(page, "promo-transfer"));
    // The dialog opens some time after the tap, so its type is polled first and the pointer
    // fetched once it is on top.
    QTRY_VERIFY(qobject_cast<AmountDialog*>(rig.overlays().topContent()));
    auto* dialog = qobject_cast<AmountDialog*>(rig.overlays().topContent());
    QCOMPARE(dialog->field()->input()->placeholderText(), QStringLiteral("可转 ¥30"));
    QTest::keyClicks(dialog->field()->input(), "10");
    // Taken before confirming, so that a higher count later can only come from the reload after
    // the transfer.
    const int loads = rig.panel().count("GET", "/user/invite/fetch");
    tst::tap(byKey(dialog, "amount-confirm"));
    QTRY_COMPARE(rig.panel().count("POST", "/user/transfer"), 1);
    // The field takes yuan and the request carries whole fen: 10 becomes 1000.
    QCOMPARE(body(rig.panel().requestsTo("/user/transfer")[0]), QStringLiteral(R"({"transfer_amount":1000})"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已转入余额 ¥10"));
    QTRY_VERIFY(rig.panel().count("GET", "/user/invite/fetch") > loads);
    settled(page);
    // The statistics read again show what is left.
    QTRY_COMPARE(byKey<FinStat>(page, "promo-withdrawable")->value(), QStringLiteral("20"));
}

// The module disappears while the page is open. The refresh must switch to native mode and drop
// both overviews, or the old withdrawal settings would keep the button enabled.
void TestPromotionCenter::moduleGoneClearsTheOverviews()
{
    Rig rig;
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QVERIFY(byKey(page, "promo-withdraw")->isEnabled());
    rig.panel().financeEnabled = false;
    tst::tap(byKey(page, "fin-refresh"));
    // Waits for the mode first: settled() alone would also pass at a moment when the refresh had
    // not begun.
    QTRY_VERIFY(page->controller()->native());
    settled(page);
    QVERIFY(!page->controller()->promo() && !page->controller()->finance());
    QVERIFY(!byKey(page, "promo-withdraw")->isEnabled());
    // The overviews are gone, so this 30 now comes from the invite statistics.
    QCOMPARE(byKey<FinStat>(page, "promo-withdrawable")->value(), QStringLiteral("30"));
    // Nothing opens from the button's operation either.
    tst::await(page->openWithdraw());
    // openWithdraw() was called directly, past the disabled button, and has finished by now, so a
    // dialog would already be counted.
    QCOMPARE(rig.overlays().count(), 0);
}

// One of the two overviews fails on a refresh. The error is shown and the referral overview keeps
// its earlier data; a retry then replaces it.
void TestPromotionCenter::overviewFailureKeepsTheReferralOverview()
{
    Rig rig;
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    // Changed before the refresh so that old and new data can be told apart: 3000 means the
    // earlier overview was kept, 9900 that a new one was taken.
    rig.panel().account.commissionBalance = 9900;
    rig.panel().reply("GET", "/user/finance/overview", PanelReply::json(500, Json {{"message", "财务维护中"}}));
    tst::tap(byKey(page, "fin-refresh"));
    QTRY_VERIFY(page->controller()->error().has_value());
    settled(page);
    QCOMPARE(byKey<QLabel>(page, "promo-error")->text(), QStringLiteral("财务维护中"));
    QVERIFY(byKey(page, "promo-error")->isVisible());
    QCOMPARE(page->controller()->promo()->commission_balance(), 3000);
    // Removes the failing answer, so the retry reaches the panel's normal routes and reads 9900.
    rig.panel().resetRoutes();
    tst::tap(byKey(page, "promo-retry"));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->error());
    QCOMPARE(page->controller()->promo()->commission_balance(), 9900);
    settled(page);
}

// Negative amounts and sums too large for any amount must read as a dash and not as a number.
void TestPromotionCenter::figuresNoPanelCanMean()
{
    Rig rig;
    // The account is made negative as well as the overview below, so no source can supply a
    // plausible balance.
    rig.panel().account.commissionBalance = -3000;
    rig.panel().on("GET", "/user/finance/promo/overview", [&rig](const tst::PanelRequest&) {
        // 1e300 is a valid JSON number but far beyond any integer type, so converting it unchecked
        // would be undefined.
        return rig.panel().ok(Json {{"counts", {{"l1", -3}, {"l2", 1}, {"l3", 0}}}, {"earned", {{"total", 1e300}}},
            {"pending_commission", -1}, {"commission_balance", -3000}, {"rates", {{"total_rate", 10}}}});
    });
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QCOMPARE(byKey<FinStat>(page, "promo-withdrawable")->value(), QStringLiteral("—"));
    QCOMPARE(byKey<FinStat>(page, "promo-total")->value(), QStringLiteral("—"));
    QCOMPARE(byKey<FinStat>(page, "promo-pending")->value(), QStringLiteral("—"));
    // The counts per level are looked for among all the figures on the page, without keys.
    // QStringList::contains compares whole entries, so "1" must be a figure of its own and cannot
    // match part of another.
    QStringList values;
    for (FinStat* stat : page->findChildren<FinStat*>())
        values << stat->value();
    QVERIFY2(
        values.contains(QStringLiteral("1")) && !values.contains(QStringLiteral("-3")), qPrintable(values.join(u'|')));
}

// Each row gives the panel's rates, the rule labels expected in order, and the note built from the
// confirmation days and the first-order setting.
void TestPromotionCenter::rules_data()
{
    QTest::addColumn<QString>("rates");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("note");
    // A level's rate is the total rate times its share: 15 × 50 % = 7.5 %, 15 × 30 % = 4.5 %, 15 ×
    // 20 % = 3 %.
    QTest::newRow("three levels")
        << R"({"total_rate":15,"distribution_enable":1,"split":[50,30,20],"first_time_only":1,"confirm_days":7})"
        << QStringList({"7.5%", "4.5%", "3%"}) << "按下级订单金额计算；订单完成满 7 天后佣金到账；仅下级首单返佣。";
    // Without confirm_days the note says 3 days. The setting first_time_only is given as 0 here,
    // so every order counts.
    QTest::newRow("two levels") << R"({"total_rate":10,"distribution_enable":1,"split":[60,40],"first_time_only":0})"
                                << QStringList({"6%", "4%"})
                                << "按下级订单金额计算；订单完成满 3 天后佣金到账；下级每单都返佣。";
    // The fourth share gets no label: 40, 30 and 20 % of 20 give 8, 6 and 4 %, and the last 10 %
    // is not shown. A missing first_time_only reads as first order only.
    QTest::newRow("more than three") << R"({"total_rate":20,"distribution_enable":1,"split":[40,30,20,10]})"
                                     << QStringList({"8%", "6%", "4%"})
                                     << "按下级订单金额计算；订单完成满 3 天后佣金到账；仅下级首单返佣。";
    // With distribution off the split is ignored even though it is sent, and the direct referrer
    // gets the whole 12.5 %.
    QTest::newRow("direct only") << R"({"total_rate":12.5,"distribution_enable":0,"split":[50,30,20]})"
                                 << QStringList({"直推返佣 12.5%"})
                                 << "按下级订单金额计算；订单完成满 3 天后佣金到账；仅下级首单返佣。";
    // Shares no panel can mean read "—".
    QTest::newRow("a rate past 100 %") << R"({"total_rate":250,"distribution_enable":0})" << QStringList({"直推返佣 —"})
                                       << "按下级订单金额计算；订单完成满 3 天后佣金到账；仅下级首单返佣。";
    // Each share is judged by itself. 120 % of 10 would be a harmless looking 12 %, yet it reads
    // as a dash, while the valid 30 % beside it still gives 3 %.
    QTest::newRow("a split below zero") << R"({"total_rate":10,"distribution_enable":1,"split":[-50,30,120]})"
                                        << QStringList({"—", "3%", "—"})
                                        << "按下级订单金额计算；订单完成满 3 天后佣金到账；仅下级首单返佣。";
}

void TestPromotionCenter::rules()
{
    QFETCH(QString, rates);
    QFETCH(QStringList, shown);
    QFETCH(QString, note);
    Rig rig;
    const Json r = Json::parse(rates.toStdString());
    // The handler takes its own copy of the rates and refers to the rig, which lives until the
    // test ends.
    rig.panel().on("GET", "/user/finance/promo/overview", [&rig, r](const tst::PanelRequest&) {
        return rig.panel().ok(Json {{"counts", {{"l1", 1}}}, {"commission_balance", 100}, {"rates", r}});
    });
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QStringList got;
    // Looks one place past the three possible levels, so that a fourth label would end up in the
    // list and fail the comparison.
    for (int i = 0; i < 4; ++i) {
        if (auto* l = byKey<QLabel>(page, QStringLiteral("promo-rule-%1").arg(i)))
            got << l->text();
    }
    QCOMPARE(got, shown);
    QCOMPARE(byKey<QLabel>(page, "promo-rule-note")->text(), note);
}

// Record rows with unusual levels, times, amounts and statuses, down to their colours and second
// lines.
void TestPromotionCenter::recordTexts()
{
    // Times are shown in local time. 1700000000 is 22:13 UTC on 14 November 2023 and 06:13 on the
    // 15th in Shanghai, so without a fixed zone the texts would depend on the machine.
    const tst::TimeZoneOverride zone("Asia/Shanghai");
    Rig rig;
    auto& panel = rig.panel();
    // Levels outside 1 to 3 go to the nearest one: 0 reads as direct and 7 as third level. The
    // negative amount must be rounded to -150 fen, shown as -1.50; cutting it would give -1.49.
    const Json records = Json::array(
        {Json {{"level", 0}, {"from", "x@a"}, {"order_amount", 1990}, {"amount", 199}, {"created_at", 1700000000}},
            Json {{"level", 7}, {"from", "y@a"}, {"order_amount", 100}, {"amount", 10}, {"created_at", 0}},
            // A commission taken back; its amount comes in real fen.
            Json {{"level", 2}, {"from", "z@a"}, {"order_amount", 1500}, {"amount", -149.99999999999997},
                {"created_at", 0}}});
    // One record for each status text: -1 reads as under review, 5 as rejected and 1 as paid. The
    // remarks cover a filled one and an empty one.
    const Json withdrawals = Json::array({Json {{"amount", 10000}, {"method", "USDT-TRC20"}, {"account", "T1"},
                                              {"status", -1}, {"created_at", 1700000000}},
        Json {{"amount", 2050}, {"method", "支付宝"}, {"account", "a@b"}, {"status", 5}, {"remark", "账号有误"},
            {"created_at", 1700000000}},
        Json {{"amount", 500}, {"method", "支付宝"}, {"account", "a@b"}, {"status", 1}, {"remark", ""},
            {"created_at", 1700000000}}});
    panel.on("GET", "/user/finance/promo/records",
        [&panel, records](const tst::PanelRequest&) { return panel.ok(pageJson(records)); });
    panel.on("GET", "/user/finance/withdraw/fetch",
        [&panel, withdrawals](const tst::PanelRequest&) { return panel.ok(pageJson(withdrawals)); });
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QCOMPARE(trailings(page), QStringList({"直推 · x@a|+1.99", "三级 · y@a|+0.10", "二级 · z@a|-1.50"}));
    // The sign picks the colour: income in the success colour, a commission taken back in the
    // error colour.
    QCOMPARE(rows(page)[0]->trailingColor(), QColor(Theme::success));
    QCOMPARE(rows(page)[2]->trailingColor(), QColor(Theme::error));
    QCOMPARE(rows(page)[0]->subtitle(), QStringLiteral("2023-11-15 06:13 · 订单 ¥19.90"));
    // A created_at of 0 means no time and shows a dash, not 1970. The order amount drops empty
    // decimals, 100 fen being ¥1, while the commission beside it always keeps two.
    QCOMPARE(rows(page)[1]->subtitle(), QStringLiteral("— · 订单 ¥1"));
    tst::tap(page->findChild<FinSegment*>()->chip(2));
    settled(page);
    QCOMPARE(trailings(page), QStringList({"提现 ¥100|审核中", "提现 ¥20.50|已驳回", "提现 ¥5|已打款"}));
    QCOMPARE(rows(page)[0]->trailingColor(), QColor(Theme::warning));
    QCOMPARE(rows(page)[1]->trailingColor(), QColor(Theme::muted));
    QCOMPARE(rows(page)[2]->trailingColor(), QColor(Theme::success));
    // A remark goes on a line of its own; the empty remark of the next row must not leave a blank
    // line behind.
    QCOMPARE(rows(page)[1]->subtitle(), QStringLiteral("2023-11-15 06:13 · 支付宝 a@b\n账号有误"));
    QCOMPARE(rows(page)[2]->subtitle(), QStringLiteral("2023-11-15 06:13 · 支付宝 a@b"));
}

// Covers the limit on displayed codes, how links are put together, and what copying and sharing
// leave on the clipboard.
void TestPromotionCenter::fiveCodesAndLinks()
{
    Rig rig;
    auto& panel = rig.panel();
    Json codes = Json::array();
    // Seven codes are more than the page shows. Each holds a blank and a plus sign, which have to
    // be escaped in a link: a bare plus in a query is often read as a blank.
    for (int i = 1; i <= 7; ++i)
        codes.push_back(Json {{"code", QStringLiteral("C%1 +").arg(i).toStdString()}, {"created_at", 1690000000}});
    panel.on("GET", "/user/invite/fetch", [&panel, codes](const tst::PanelRequest&) {
        return panel.ok(Json {{"codes", codes}, {"stat", Json::array({3, 4500, 1200, 10, 3300})}});
    });
    // The blanks around the address and its final slash test the clean-up: the link must have
    // neither blanks nor a double slash before the "#".
    panel.reply("GET", "/guest/comm/config", panel.ok(Json {{"app_url", "  https://invite.example/  "}}));
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    // Keys count from 0, so promo-code-4 is the fifth code and the last one shown.
    QVERIFY(byKey(page, "promo-code-4"));
    QVERIFY(!byKey(page, "promo-code-5"));
    // The label shows the code as it is; the escaping belongs to the link.
    QCOMPARE(byKey<QLabel>(page, "promo-code-0")->text(), QStringLiteral("C1 +"));
    tst::tap(byKey(page, "promo-link-1"));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://invite.example/#/register?code=C2%20%2B"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已复制邀请链接"));
    // The share action here is the clipboard.
    tst::tap(byKey(page, "promo-share-0"));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral("曜禾云加速 · 溪棠专版 https://invite.example/#/register?code=C1%20%2B"));
    // A clipboard shows nothing by itself: the page says so.
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已复制"));
    // The base is resolved once for the page.
    tst::tap(byKey(page, "fin-refresh"));
    settled(page);
    QCOMPARE(panel.count("GET", "/guest/comm/config"), 1);
}

// Checks that a code is requested once per intended press, whether presses overlap or follow each
// other as a double click.
void TestPromotionCenter::generateOnce()
{
    Rig rig;
    auto& panel = rig.panel();
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QVERIFY(byKey(page, "promo-code-0"));
    QVERIFY(!byKey(page, "promo-code-1"));
    // The second tap comes while the first request is still running and must be ignored, hence one
    // save request below.
    tst::tap(byKey(page, "promo-generate"));
    tst::tap(byKey(page, "promo-generate"));
    QTRY_VERIFY(byKey(page, "promo-code-1"));
    // Waits for the flag as well as for the new code, since a press made while it is still set
    // would be dropped.
    QTRY_VERIFY(!page->controller()->generating());
    QCOMPARE(panel.count("GET", "/user/invite/save"), 1);
    // The code is made before the second press of a double click arrives: that press makes none.
    QTest::mouseClick(byKey(page, "promo-generate"), Qt::LeftButton);
    QTRY_VERIFY(byKey(page, "promo-code-2"));
    QTRY_VERIFY(!page->controller()->generating());
    QTest::mouseDClick(byKey(page, "promo-generate"), Qt::LeftButton);
    QTest::mouseRelease(byKey(page, "promo-generate"), Qt::LeftButton);
    rig.settle();
    // The single click before had already brought the count to 2, so the double-click press and
    // its release added no request.
    QCOMPARE(panel.count("GET", "/user/invite/save"), 2);
    // The panel's refusal shows in red; the codes stay.
    panel.reply("GET", "/user/invite/save", panel.fail(QStringLiteral("已达到创建数量上限")));
    tst::tap(byKey(page, "promo-generate"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已达到创建数量上限"));
    QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::error);
    QVERIFY(byKey(page, "promo-code-2"));
}

// Rows with a problem must be stopped in the dialog before anything is sent. The limits are a
// minimum of ¥100 and a balance of 50000 fen, which is ¥500.
void TestPromotionCenter::withdrawal_data()
{
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("problem"); // empty: sent
    QTest::newRow("empty amount") << "" << address << "金额不正确";
    QTest::newRow("zero") << "0" << address << "金额不正确";
    QTest::newRow("point alone") << "." << address << "金额不正确";
    // One fen under the minimum; the row with exactly 100 shows that the minimum itself is
    // allowed.
    QTest::newRow("below the minimum") << "99.99" << address << "低于最低提现金额 ¥100";
    // One fen over the balance; the row with 500 shows that all of it may be withdrawn.
    QTest::newRow("above the balance") << "500.01" << address << "超过可用佣金";
    // An account of blanks counts as empty, so this message comes and not the one about the
    // address format.
    QTest::newRow("empty account") << "200"
                                   << "  "
                                   << "请填写收款账号";
    QTest::newRow("address one short") << "200" << address.chopped(1) << "收款地址格式不正确：应为 T 开头的 34 位地址";
    // The length is right at 34, but Base58, the alphabet of these addresses, has no zero.
    QTest::newRow("address with a zero") << "200" << address.chopped(1) + "0"
                                         << "收款地址格式不正确：应为 T 开头的 34 位地址";
    QTest::newRow("minimum") << "100" << address << "";
    // The blanks around the address are removed before the check and the request: the body
    // compared in the test holds the bare address.
    QTest::newRow("whole balance, blanks around") << "500"
                                                  << " " + address + " "
                                                  << "";
}

// Runs a withdrawal through the dialog. A problem keeps the dialog open with its input; a success
// sends one request and moves the page to the withdrawal list.
void TestPromotionCenter::withdrawal()
{
    QFETCH(QString, amount);
    QFETCH(QString, account);
    QFETCH(QString, problem);
    Rig rig;
    auto& panel = rig.panel();
    // Raised before the page loads, because the dialog checks the amount against the balance the
    // page has read.
    panel.account.commissionBalance = 50000;
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    tst::tap(byKey(page, "promo-withdraw"));
    QTRY_VERIFY(qobject_cast<WithdrawDialog*>(rig.overlays().topContent()));
    auto* dialog = qobject_cast<WithdrawDialog*>(rig.overlays().topContent());
    QVERIFY(!byKey(dialog, "withdraw-method-0")); // one method: no chips
    QCOMPARE(dialog->accountField()->input()->placeholderText(), QStringLiteral("USDT-TRC20 收款地址（T 开头）"));
    QTest::keyClicks(dialog->amountField()->input(), amount);
    // Put in at one go, as a paste would be, and not key by key.
    dialog->accountField()->input()->insert(account);
    tst::tap(byKey(dialog, "withdraw-submit"));
    // Gives a request that was wrongly sent time to arrive, so the zero count below means
    // something.
    rig.settle();
    if (!problem.isEmpty()) {
        QCOMPARE(dialog->message(), problem);
        QVERIFY(rig.overlays().isOpen(dialog));
        QCOMPARE(dialog->amountField()->text(), amount); // nothing typed is lost
        QCOMPARE(panel.count("POST", "/user/finance/withdraw/apply"), 0);
        return;
    }
    QTRY_COMPARE(panel.count("POST", "/user/finance/withdraw/apply"), 1);
    // The amount goes out as the typed string in yuan, unlike a transfer, which sends a number of
    // fen.
    QCOMPARE(body(panel.requestsTo("/user/finance/withdraw/apply")[0]),
        QString::fromStdString(
            Json {{"amount", amount.toStdString()}, {"method", "USDT-TRC20"}, {"account", address.toStdString()}}
                .dump()));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("提现申请已提交，请等待审核"));
    QTRY_COMPARE(page->controller()->tab(), 2);
    QTRY_VERIFY(panel.count("GET", "/user/finance/withdraw/fetch") >= 1);
    settled(page);
    QCOMPARE(page->findChild<FinSegment*>()->index(), 2);
    // The row reads ¥100 in the case that sent 500 too: it shows what the panel lists, not what
    // was just typed.
    QCOMPARE(trailings(page), QStringList({"提现 ¥100|审核中"}));
}

// With several methods the dialog offers chips, and the chosen one decides both the account hint
// and the check on the account.
void TestPromotionCenter::withdrawalMethods()
{
    Rig rig;
    auto& panel = rig.panel();
    panel.account.commissionBalance = 50000;
    withdrawalSettings(panel, Json::array({"USDT-TRC20", "支付宝"}));
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    tst::tap(byKey(page, "promo-withdraw"));
    QTRY_VERIFY(qobject_cast<WithdrawDialog*>(rig.overlays().topContent()));
    auto* dialog = qobject_cast<WithdrawDialog*>(rig.overlays().topContent());
    QCOMPARE(dialog->method(), QStringLiteral("USDT-TRC20"));
    tst::tap(byKey(dialog, "withdraw-method-1"));
    // Just the USDT-TRC20 method asks for an address starting with T; this one has the general
    // hint.
    QCOMPARE(dialog->accountField()->input()->placeholderText(), QStringLiteral("收款账号"));
    tst::tap(byKey(dialog, "withdraw-method-1")); // the chosen one stays chosen
    QCOMPARE(dialog->method(), QStringLiteral("支付宝"));
    QTest::keyClicks(dialog->amountField()->input(), "150");
    QTest::keyClicks(dialog->accountField()->input(), "someone@example.com");
    tst::tap(byKey(dialog, "withdraw-submit"));
    QTRY_COMPARE(panel.count("POST", "/user/finance/withdraw/apply"), 1);
    // The e-mail address is accepted, so the 34-character rule does not apply to this method.
    QCOMPARE(body(panel.requestsTo("/user/finance/withdraw/apply")[0]),
        QStringLiteral(R"({"amount":"150","method":"支付宝","account":"someone@example.com"})"));
    settled(page);

    // Cancelling sends nothing; an empty method list sends the built-in method.
    withdrawalSettings(panel, Json::array());
    // The new settings reach the page through a refresh; until then it would still offer the two
    // earlier methods.
    tst::tap(byKey(page, "fin-refresh"));
    settled(page);
    QTRY_VERIFY(byKey(page, "promo-withdraw")->isEnabled());
    tst::tap(byKey(page, "promo-withdraw"));
    QTRY_VERIFY(qobject_cast<WithdrawDialog*>(rig.overlays().topContent()));
    dialog = qobject_cast<WithdrawDialog*>(rig.overlays().topContent());
    QCOMPARE(dialog->method(), QStringLiteral("USDT-TRC20"));
    tst::tap(byKey(dialog, "withdraw-cancel"));
    QTRY_COMPARE(rig.overlays().count(), 0);
    // Still the one request from the first half, so cancelling added none.
    QCOMPARE(panel.count("POST", "/user/finance/withdraw/apply"), 1);
}

void TestPromotionCenter::transfer_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("outcome"); // the body sent or the error shown
    QTest::newRow("empty") << ""
                           << "金额不正确";
    QTest::newRow("point alone") << "."
                                 << "金额不正确";
    QTest::newRow("zero") << "0"
                          << "金额不正确";
    // 30.01 is 3001 fen against an available 3000. The row with exactly 30 must pass.
    QTest::newRow("one fen over") << "30.01"
                                  << "超过可用佣金";
    // The third decimal is dropped, not rounded: 12.345 yuan is 1234.5 fen and is sent as 1234.
    QTest::newRow("three decimals cut") << "12.345"
                                        << R"({"transfer_amount":1234})";
    QTest::newRow("exactly the available") << "30"
                                           << R"({"transfer_amount":3000})";
    // In binary floating point 0.29 × 100 is just below 29, so cutting it to an integer would send
    // 28.
    QTest::newRow("0.29 exactly") << "0.29"
                                  << R"({"transfer_amount":29})";
}

// One outcome column serves both cases: text starting with a brace is the expected body, anything
// else the expected error.
void TestPromotionCenter::transfer()
{
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    Rig rig;
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    tst::tap(byKey(page, "promo-transfer"));
    QTRY_VERIFY(qobject_cast<AmountDialog*>(rig.overlays().topContent()));
    auto* dialog = qobject_cast<AmountDialog*>(rig.overlays().topContent());
    QTest::keyClicks(dialog->field()->input(), typed);
    const int overviews = rig.panel().count("GET", "/user/finance/overview");
    tst::tap(byKey(dialog, "amount-confirm"));
    if (!outcome.startsWith(u'{')) {
        // A wrong amount is reported in the snack bar here, whereas the withdrawal dialog shows
        // its problem inside itself.
        QTRY_COMPARE(rig.snackBars().currentText(), outcome);
        QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::error);
        QCOMPARE(rig.panel().count("POST", "/user/transfer"), 0);
        return;
    }
    QTRY_COMPARE(rig.panel().count("POST", "/user/transfer"), 1);
    QCOMPARE(body(rig.panel().requestsTo("/user/transfer")[0]), outcome);
    QTRY_VERIFY(rig.panel().count("GET", "/user/finance/overview") > overviews);
    settled(page);
    QCOMPARE(page->controller()->tab(), 0); // a transfer stays on its list
}

// When the panel refuses, its own message is shown. When the connection is lost there is none, so
// each operation has its own text.
void TestPromotionCenter::requestFailures_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<bool>("panelMessage"); // else the connection is dropped
    QTest::addColumn<QString>("toast");
    QTest::newRow("withdrawal refused") << "withdraw" << true << "提现通道维护中";
    QTest::newRow("withdrawal lost") << "withdraw" << false << "提交失败";
    QTest::newRow("transfer refused") << "transfer" << true << "提现通道维护中";
    QTest::newRow("transfer lost") << "transfer" << false << "转入失败";
}

// A failed request says why in red and changes nothing; a second press while one runs sends
// nothing more.
void TestPromotionCenter::requestFailures()
{
    QFETCH(QString, operation);
    QFETCH(bool, panelMessage);
    QFETCH(QString, toast);
    Rig rig;
    auto& panel = rig.panel();
    panel.account.commissionBalance = 50000;
    const QString route
        = operation == u"withdraw" ? QStringLiteral("/user/finance/withdraw/apply") : QStringLiteral("/user/transfer");
    // The route is set for POST alone, so the page still loads normally before the failing
    // request.
    panel.reply("POST", route, panelMessage ? panel.fail(QStringLiteral("提现通道维护中")) : PanelReply::close());
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    PromotionController* c = page->controller();
    // Calls the controller directly, without a dialog, so that two requests can overlap. Both
    // branches must return the same type for the lambda's return type to be deduced.
    auto send = [&] {
        if (operation == u"withdraw")
            return c->withdraw(address, QStringLiteral("100"), QStringLiteral("USDT-TRC20"));
        return c->transfer(1000);
    };
    // Started but not awaited. The flag must be set by the time the call returns, since that is
    // what holds back a second press.
    auto first = send();
    QVERIFY(operation == u"withdraw" ? c->withdrawing() : c->transferring());
    // This call runs while the first is still out and must finish without sending; the count of 1
    // below proves it.
    tst::await(send());
    tst::await(std::move(first));
    QCOMPARE(panel.count("POST", route), 1);
    QTRY_COMPARE(rig.snackBars().currentText(), toast);
    QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::error);
    QVERIFY(!c->withdrawing() && !c->transferring());
    // A successful withdrawal would have moved to tab 2; a failed one leaves the page where it
    // was.
    QCOMPARE(c->tab(), 0);
}

// A failed list is reported in the list's place and a failed overview in the page's error view.
// For a dropped connection the two use different texts.
void TestPromotionCenter::listAndOverviewFailures_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<PanelReply>("reply");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("inTheList"); // else the page's error view
    QTest::newRow("list refused") << "/user/finance/promo/records"
                                  << PanelReply::json(500, Json {{"message", "记录暂不可用"}}) << "记录暂不可用"
                                  << true;
    QTest::newRow("list lost") << "/user/finance/promo/records" << PanelReply::close() << "加载失败" << true;
    QTest::newRow("overview lost") << "/user/finance/promo/overview" << PanelReply::close() << "网络错误，请稍后重试"
                                   << false;
}

void TestPromotionCenter::listAndOverviewFailures()
{
    QFETCH(QString, route);
    QFETCH(PanelReply, reply);
    QFETCH(QString, shown);
    QFETCH(bool, inTheList);
    Rig rig;
    rig.panel().reply("GET", route, reply);
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    if (inTheList) {
        // The list's earlier placeholder may still wait for its deletion beside the new one.
        FinEmpty* empty = nullptr;
        // The assignment sits inside the polled condition, so every try looks the widget up again
        // and never keeps one that is about to be deleted.
        QTRY_VERIFY((empty = tst::shownChild<FinEmpty>(page)));
        QCOMPARE(empty->text(), shown);
        QCOMPARE(page->controller()->listError().value_or(QString()), shown);
    } else {
        QCOMPARE(page->controller()->error().value_or(QString()), shown);
        QCOMPARE(byKey<QLabel>(page, "promo-error")->text(), shown);
        QVERIFY(byKey<QLabel>(page, "promo-error")->isVisible());
    }
}

void TestPromotionCenter::englishRulesAndButtons_data()
{
    QTest::addColumn<bool>("firstOnly");
    QTest::addColumn<QString>("note");
    QTest::newRow("first order only")
        << true
        << "Calculated on the referred user's order amount; commission is credited 7 days "
           "after the order completes; only a referred user's first order earns commission.";
    QTest::newRow("every order") << false
                                 << "Calculated on the referred user's order amount; commission is credited 7 days "
                                    "after the order completes; every order of a referred user earns commission.";
}

// The English note reads as one sentence, and the two buttons share a row in the narrow left
// column of a wide window.
void TestPromotionCenter::englishRulesAndButtons()
{
    QFETCH(bool, firstOnly);
    QFETCH(QString, note);
    // Wide enough for the two-column layout, whose narrow left column holds the buttons.
    Rig rig({.size = QSize(1200, 800)}, QStringLiteral("en"));
    rig.panel().on("GET", "/user/finance/promo/overview", [&rig, firstOnly](const tst::PanelRequest&) {
        return rig.panel().ok(Json {{"counts", {{"l1", 1}}}, {"commission_balance", 100},
            {"rates",
                {{"total_rate", 10}, {"distribution_enable", 0}, {"first_time_only", firstOnly ? 1 : 0},
                    {"confirm_days", 7}}}});
    });
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    rig.settle();
    QCOMPARE(byKey<QLabel>(page, "promo-rule-note")->text(), note);
    auto* transfer = byKey<ActionButton>(page, "promo-transfer");
    auto* withdraw = byKey<ActionButton>(page, "promo-withdraw");
    // Makes sure the buttons really are in the narrow column; in a wide one the checks below would
    // pass without proving anything.
    QVERIFY(transfer->width() < 300);
    // Both positions are mapped to the page, because y() alone is relative to each button's own
    // parent.
    QCOMPARE(transfer->mapTo(page, QPoint()).y(), withdraw->mapTo(page, QPoint()).y());
    // A size hint within the actual width means the English label has the room it asks for.
    for (ActionButton* b : {transfer, withdraw})
        QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(b->label()));
}

// A new language reaches the open page: titles, figures' labels and units, buttons and notice.
void TestPromotionCenter::followsTheLanguage()
{
    Rig rig({.size = QSize(1200, 800)});
    auto* page = rig.show(new PromotionCenterScreen);
    settled(page);
    QCOMPARE(byKey<FinStat>(page, "promo-withdrawable")->label(), QStringLiteral("可提现佣金"));
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    // The page may take the new language a moment later, so the first text is polled; once it has
    // changed, the others must have changed too.
    QTRY_COMPARE(byKey<FinStat>(page, "promo-withdrawable")->label(), QStringLiteral("Withdrawable commission"));
    QCOMPARE(byKey<FinStat>(page, "promo-total")->label(), QStringLiteral("Total Commission"));
    QCOMPARE(byKey<FinStat>(page, "promo-invited")->unit(), QStringLiteral("people"));
    QCOMPARE(byKey<ActionButton>(page, "promo-transfer")->label(), QStringLiteral("To balance"));
    QCOMPARE(byKey<TextButton>(page, "promo-generate")->label(), QStringLiteral("Generate"));
    // The notice is hidden in full mode, as is the invited figure above, yet both must be
    // translated, ready for a switch to native mode.
    QCOMPARE(page->findChild<FinUnavailable*>()->title(),
        QStringLiteral("Promotion center (3-level profit sharing) is not enabled"));
}

void TestPromotionCenter::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

// Drives the page through its states and takes pictures. It compares no texts or figures, so it
// fails just when a load or a dialog doesn't arrive in time.
void TestPromotionCenter::gallery()
{
    QFETCH(QString, language);
    {
        // The block ends the first rig, with its window and panel, before the second is built.
        Rig rig({.size = QSize(520, 1100)}, language);
        auto& panel = rig.panel();
        panel.on("GET", "/user/finance/promo/overview", [&panel](const tst::PanelRequest&) {
            return panel.ok(Json {{"counts", {{"l1", 12}, {"l2", 4}, {"l3", 1}}}, {"earned", {{"total", 128800}}},
                {"pending_commission", 4200}, {"commission_balance", 36550},
                {"rates",
                    {{"total_rate", 15}, {"distribution_enable", 1}, {"split", Json::array({50, 30, 20})},
                        {"first_time_only", 0}, {"confirm_days", 7}}}});
        });
        withdrawalSettings(panel, Json::array({"USDT-TRC20", "支付宝"}));
        auto* page = rig.show(new PromotionCenterScreen);
        settled(page);
        rig.shot("promotion-full-narrow-" + language);
        // Resizes the same page instead of building a new one, so the picture also shows the
        // change from narrow to wide layout.
        rig.window().resize(1200, 800);
        rig.settle();
        rig.shot("promotion-full-wide-" + language);
        tst::tap(byKey(page, "promo-withdraw"));
        QTRY_VERIFY(qobject_cast<WithdrawDialog*>(rig.overlays().topContent()));
        auto* dialog = qobject_cast<WithdrawDialog*>(rig.overlays().topContent());
        // 50 is below the minimum of 100, so submitting keeps the dialog open and the picture
        // shows it with its message.
        QTest::keyClicks(dialog->amountField()->input(), "50");
        tst::tap(byKey(dialog, "withdraw-submit"));
        QTest::qWait(400);
        rig.shot("promotion-withdraw-dialog-" + language);
        tst::tap(byKey(dialog, "withdraw-cancel"));
        QTRY_COMPARE(rig.overlays().count(), 0);
        tst::tap(byKey(page, "promo-transfer"));
        QTRY_VERIFY(qobject_cast<AmountDialog*>(rig.overlays().topContent()));
        QTest::qWait(400);
        rig.shot("promotion-transfer-dialog-" + language);
    }
    {
        Rig rig({.size = QSize(1200, 800)}, language);
        rig.panel().financeEnabled = false;
        auto* page = rig.show(new PromotionCenterScreen);
        settled(page);
        rig.shot("promotion-native-wide-" + language);
    }
}

// Creates the application object and runs the slots. The moc file is included after it because the
// Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestPromotionCenter)
#include "tst_promotion_center.moc"
