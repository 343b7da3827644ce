// The finance centre on the screen rig against the fake panel: the full and the reduced view, the
// record rows, the two-column layout, the top-up from the amount field to the payment dialog and
// back, the dialog's checks and expiry, and pictures of each state in both languages.
#include "l10n/locale_controller.h"
#include "platform/url_launcher.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "support/time_zone_override.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/finance/deposit_controller.h"
#include "ui/screens/finance/deposit_dialog.h"
#include "ui/screens/finance/finance_center_controller.h"
#include "ui/screens/finance/finance_center_screen.h"
#include "ui/support/bound_task.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/ledger/columns_layout.h"
#include "ui/widgets/ledger/fin_empty.h"
#include "ui/widgets/ledger/fin_field.h"
#include "ui/widgets/ledger/fin_row.h"
#include "ui/widgets/ledger/fin_segment.h"
#include "ui/widgets/ledger/fin_stat.h"
#include "ui/widgets/ledger/fin_unavailable.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <limits>

using tst::PanelReply;
using namespace std::chrono_literals;

namespace {

// Unix time in seconds; the clock's pin() takes milliseconds, hence the factor 1000 at its calls.
// In Asia/Shanghai this moment reads 2023-11-15 06:13, the time the record rows are checked for.
constexpr qint64 orderStart = 1'700'000'000;
const QString tradeNo = QStringLiteral("D202311150002");
const QString address = QStringLiteral("TQn9Y2khEsLJW1ChVWFMSMeRDow5KcbLSE");

// Builds one deposit as the panel sends it. `amount` is in fen, so 5000 is ¥50, while
// `usdt_amount` is a string. The status values used here are 0 for waiting, 1 for credited and 2
// for expired. The default expiry lies 1800 seconds after orderStart, which a dialog opened at
// orderStart shows as 30:00.
Json depositJson(const QString& trade, qint64 amount, int status, Json paymentUrl = nullptr,
    qint64 expireAt = orderStart + 1800, Json receive = Json(address.toStdString()))
{
    // `created_at` stays at orderStart whatever the expiry is, so a test may pass an `expireAt`
    // before it to get an order that has already run out.
    return Json {{"trade_no", trade.toStdString()}, {"amount", amount}, {"usdt_amount", "7.05"},
        {"receive_address", std::move(receive)}, {"payment_url", std::move(paymentUrl)}, {"status", status},
        {"expire_at", expireAt}, {"created_at", orderStart}};
}

Json pageJson(Json list)
{
    // The size is taken before the list is moved. Read inside the braces, after the move, it would
    // be the size of the moved-from value and the total would be wrong.
    const auto total = list.size();
    return Json {{"list", std::move(list)}, {"total", total}};
}

// Searches the whole widget tree below the page and gives the rows in child order, which the tests
// take as their order on screen. With no rows the list is empty, so check its size before indexing
// it, and call this once loading has ended.
QList<FinRow*> rows(QWidget* page)
{
    return page->findChildren<FinRow*>();
}

// Finds a widget by its object name. The result is null both when no child has the name and when
// the child is not a T, so a test for absence can compare with null, while the other callers rely
// on the key being there.
template <class T = QWidget>
T* byKey(QWidget* root, const QString& key)
{
    return root->findChild<T*>(key);
}

// The rig with the interface in one language (Chinese unless told).
using Rig = tst::LanguageRig;

// Gives the body as compact JSON text, so comparisons also cover whether a value went out as a
// string or as a number. A request without a JSON body becomes the text of an empty Json value
// instead of raising an error.
QString body(const tst::PanelRequest& request)
{
    return QString::fromStdString(request.json().value_or(Json()).dump());
}

// Lets the page's loads end, so none of them is still on its way when the rig and its panel go.
void idle(FinanceCenterScreen* page)
{
    // Overview and records load separately, so both flags must be down. On a timeout the macro
    // marks the test as failed and returns from this helper, not from its caller, which runs on.
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
}

// Null when nothing is open or when the top overlay is something other than a deposit dialog, so
// the result serves both as the condition to wait on and as the dialog itself.
DepositDialog* openDialog(tst::ScreenRig& rig)
{
    return qobject_cast<DepositDialog*>(rig.overlays().topContent());
}

// Tops up 50 through the page and gives the deposit's dialog (none when it did not open); the
// deposit's payment page is `url`.
DepositDialog* topUpPayingAt(Rig& rig, const QString& url)
{
    // The reply must be in place before the pay button is tapped, because that tap sends the
    // creation request.
    auto& panel = rig.panel();
    panel.reply("POST", "/user/finance/deposit/create", panel.ok(depositJson(tradeNo, 5000, 0, url.toStdString())));
    auto* page = rig.show(new FinanceCenterScreen(0));
    idle(page);
    // Without a chosen amount the pay button would show an error instead of creating a deposit.
    tst::tap(byKey(page, "fin-preset-5000"));
    tst::tap(byKey(page, "fin-pay"));
    // QTRY_VERIFY cannot be used here: it contains a plain return, which does not compile in a
    // function that returns a value. If the wait runs out, the caller gets null and has to check
    // for it.
    QTest::qWaitFor([&rig] { return openDialog(rig) != nullptr; });
    return openDialog(rig);
}

} // namespace

// Qt Test runs the private slots as tests and takes a test's table from the slot of the same name
// with `_data` added. The tests build their own rig, so panel, clock and overlays start afresh in
// each. The clipboard belongs to the whole application, which is why the tests that read it clear
// it first.
class TestFinanceCenter : public QObject {
    Q_OBJECT

private slots:
    void fullView();
    void reducedView();
    void figuresNoPanelCanMean();
    void rowTexts_data();
    void rowTexts();
    void failures_data();
    void failures();
    void columnsFrom900_data();
    void columnsFrom900();
    void tappingTheSelectedSegmentReloads();
    void amountField_data();
    void amountField();
    void presetTopUpIsCredited();
    void unsafePaymentPagesAreNeverOpened_data();
    void unsafePaymentPagesAreNeverOpened();
    void unopenedPaymentPageIsOfferedToCopy_data();
    void unopenedPaymentPageIsOfferedToCopy();
    void creationWithoutTradeNumber();
    void copyTheWholeAddress();
    void dialogKeepsItsOrder();
    void expiredOrder();
    void checksAndCountdownRunOnTheirOwn();
    void continuePaying();
    void followsTheLanguage();
    void gallery_data();
    void gallery();
};

// The page with the finance module present. The constructor gets 999, which would read 9.99, while
// the panel reports 12.50; seeing 12.50 shows that the overview's balance replaces the one handed
// in.
void TestFinanceCenter::fullView()
{
    Rig rig;
    auto* page = rig.show(new FinanceCenterScreen(999));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
    QCOMPARE(byKey<FinStat>(page, "fin-balance")->value(), QStringLiteral("12.50"));
    QVERIFY(page->findChild<FinUnavailable*>()->isHidden());
    auto* segment = page->findChild<FinSegment*>();
    QCOMPARE(segment->items(), QStringList({"充值记录", "消费记录", "余额流水"}));
    // The panel's presets, not the built-in ones.
    QVERIFY(byKey(page, "fin-preset-20000"));
    // The number in a preset's key is its amount in fen, so 20000 is the ¥200 button and 50000
    // would be ¥500.
    QVERIFY(!byKey(page, "fin-preset-50000"));
    QCOMPARE(rows(page).size(), 1);
    QCOMPARE(rows(page)[0]->title(), QStringLiteral("充值 ¥50"));
    QCOMPARE(rows(page)[0]->trailing(), QStringLiteral("已到账"));
    // Counts the labels with exactly this text, so the test fails both when the limits are missing
    // and when they appear twice.
    int limitLines = 0;
    for (QLabel* l : page->findChildren<QLabel*>())
        limitLines += l->text() == u"单笔 10 – 5000 元，按实时汇率折算 USDT" ? 1 : 0;
    QCOMPARE(limitLines, 1);
}

// A value that was capped or makes no sense must be shown as a dash, since a precise-looking wrong
// sum of money is worse than none.
void TestFinanceCenter::figuresNoPanelCanMean()
{
    Rig rig;
    // A saturated balance and a commission below zero: "—", never the figures.
    rig.panel().account.balance = std::numeric_limits<qint64>::max();
    // As an ordinary amount in fen this would be shown as -23.50, the text looked for below.
    rig.panel().account.commissionBalance = -2350;
    // The balance handed in is saturated as well, so the page has no plausible figure to fall back
    // on.
    auto* page = rig.show(new FinanceCenterScreen(std::numeric_limits<qint64>::max()));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
    QCOMPARE(byKey<FinStat>(page, "fin-balance")->value(), QStringLiteral("—"));
    QStringList values;
    for (FinStat* stat : page->findChildren<FinStat*>())
        values << stat->value();
    // Two dashes are expected at least, one for the balance and one for the commission. The digits
    // searched for next are the largest 64-bit value divided by 100, without its decimals.
    QVERIFY2(values.count(QStringLiteral("—")) >= 2, qPrintable(values.join(u'|')));
    QVERIFY2(!values.join(u'|').contains(u"92233720368547758") && !values.join(u'|').contains(u"-23.50"),
        qPrintable(values.join(u'|')));
}

// The page on a panel without the finance module. The balance then comes from the constructor, 777
// fen read as 7.77, and the records come from the ordinary order list.
void TestFinanceCenter::reducedView()
{
    Rig rig;
    rig.panel().financeEnabled = false;
    rig.panel().orders.clear();
    // One order for each status from 0 to 4, with the status also added to the amount, so an
    // amount on the page tells which order it belongs to: 1003 fen is status 3.
    for (int status = 0; status <= 4; ++status)
        rig.panel().orders << tst::FakePanel::Order {QStringLiteral("T%1").arg(status), 1,
            QStringLiteral("month_price"), 1000 + status, status, orderStart + status};
    auto* page = rig.show(new FinanceCenterScreen(777));
    // Waits for rows as well as for the flags, since the amounts are read straight afterwards.
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading() && !rows(page).isEmpty());
    QVERIFY(page->controller()->native());
    QCOMPARE(byKey<FinStat>(page, "fin-balance")->value(), QStringLiteral("7.77"));
    QVERIFY(!page->findChild<FinUnavailable*>()->isHidden());
    QCOMPARE(page->findChild<FinSegment*>()->items(), QStringList({"消费记录"}));
    QStringList amounts;
    for (FinRow* r : rows(page))
        amounts << r->trailing();
    // The orders with status 0 and 2 are left out of the spending records; 1, 3 and 4 remain, in
    // the order the panel holds them.
    QCOMPARE(amounts, QStringList({"-¥10.01", "-¥10.03", "-¥10.04"}));
    // No top-up on a panel without the module.
    QVERIFY(byKey(page, "fin-pay")->isHidden() || !byKey(page, "fin-pay")->isVisibleTo(page));
    // Its one segment does not reload anything.
    const int before = rig.panel().count("GET", "/user/order/fetch");
    tst::tap(page->findChild<FinSegment*>()->chip(0));
    // Settling gives a wrongly started request the time to reach the panel before the count is
    // compared.
    rig.settle();
    QCOMPARE(rig.panel().count("GET", "/user/order/fetch"), before);
    // The module's own route is not even tried once the page knows that the module is absent.
    QCOMPARE(rig.panel().count("GET", "/user/finance/deposit/fetch"), 0);
}

// One list entry per row with the texts it must produce. Amounts in the entries are in fen. The
// clock is pinned to 1700000000 when the rows are built, so an `expire_at` of 1700001800 is still
// open and 1699999999 ran out a second ago.
void TestFinanceCenter::rowTexts_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("entry"); // JSON of one list entry
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("subtitle");
    QTest::addColumn<QString>("trailing");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("note"); // "-": none

    const QString d = "/user/finance/deposit/fetch";
    const QString c = "/user/finance/consume/fetch";
    const QString l = "/user/finance/ledger/fetch";
    // 1700000000 in Asia/Shanghai time, the `created_at` that the entries share.
    const QString t = "2023-11-15 06:13";
    QTest::newRow("top-up waiting with a page")
        << 0 << d
        << R"({"trade_no":"D1","amount":1230,"usdt_amount":"1.7","payment_url":"https://pay.example/D1","status":0,"expire_at":1700001800,"created_at":1700000000})"
        << "充值 ¥12.30" << t + " · 1.7 USDT"
        << "待支付" << QColor(Theme::warning) << "点按继续支付";
    // The status still says waiting, so the label stays, but the invitation to continue paying is
    // gone. The missing `usdt_amount` shows as a dash.
    QTest::newRow("top-up waiting past its expiry")
        << 0 << d
        << R"({"trade_no":"D1","amount":1230,"payment_url":"https://pay.example/D1","status":0,"expire_at":1699999999,"created_at":1700000000})"
        << "充值 ¥12.30" << t + " · — USDT"
        << "待支付" << QColor(Theme::warning) << "-";
    // A status below 0 is labelled as waiting, yet it cannot be continued although it has a page
    // and time left: that takes a status of exactly 0.
    QTest::newRow("top-up status -1")
        << 0 << d
        << R"({"trade_no":"D1","amount":100,"payment_url":"https://pay.example/D1","status":-1,"expire_at":1700001800,"created_at":1700000000})"
        << "充值 ¥1" << t + " · — USDT"
        << "待支付" << QColor(Theme::warning) << "-";
    // A status above the known ones reads as expired, the careful choice for a top-up that can no
    // longer be paid.
    QTest::newRow("top-up status 5") << 0 << d << R"({"trade_no":"D1","amount":100,"status":5,"created_at":1700000000})"
                                     << "充值 ¥1" << t + " · — USDT"
                                     << "已过期" << QColor(Theme::muted) << "-";
    // The trailing figure is the whole price, paid part plus balance part: 1000 + 500 = 1500 fen,
    // shown as -¥15. The note names the balance part alone.
    QTest::newRow("spending with balance")
        << 1 << c
        << R"({"plan_name":"基础套餐","period":"月付","type":"新购","paid_amount":1000,"balance_amount":500,"created_at":1700000000})"
        << "基础套餐 · 月付" << t + " · 新购"
        << "-¥15" << QColor(Theme::text) << "余额抵扣 ¥5";
    QTest::newRow("spending without balance")
        << 1 << c
        << R"({"plan_name":"基础套餐","period":"月付","type":"新购","paid_amount":1000,"balance_amount":0,"created_at":1700000000})"
        << "基础套餐 · 月付" << t + " · 新购"
        << "-¥10" << QColor(Theme::text) << "-";
    // Zero gets neither a sign nor a gain or loss colour, and unlike the other two lists the
    // ledger shows no currency sign.
    QTest::newRow("ledger zero") << 2 << l
                                 << R"({"type":"deposit","account":"balance","amount":0,"created_at":1700000000})"
                                 << "充值到账" << t << "0" << QColor(Theme::muted) << "-";
    QTest::newRow("ledger credit") << 2 << l
                                   << R"({"type":"deposit","account":"balance","amount":12345,"created_at":1700000000})"
                                   << "充值到账" << t << "+123.45" << QColor(Theme::success) << "-";
    // A movement on the commission account has the account's name added to the title, and the
    // remark follows the time in the subtitle.
    QTest::newRow("ledger commission debit")
        << 2 << l
        << R"({"type":"commission_transfer","account":"commission","amount":-500,"remark":"划转到余额","created_at":1700000000})"
        << "佣金转入（佣金）" << t + " · 划转到余额"
        << "-5" << QColor(Theme::error) << "-";
    // An unknown type falls back to a general title instead of showing the panel's raw word; sign
    // and colour still follow the amount.
    QTest::newRow("ledger of a type without a name")
        << 2 << l << R"({"type":"manual_adjust","account":"balance","amount":100,"created_at":1700000000})"
        << "余额变动" << t << "+1" << QColor(Theme::success) << "-";
    // One panel flavour computes fen in floating point: 199 yuan arrives a hair short.
    QTest::newRow("spending in real fen")
        << 1 << c
        << R"({"plan_name":"基础套餐","period":"月付","type":"新购","paid_amount":19899.999999999996,"balance_amount":"49.99999999","created_at":1700000000})"
        << "基础套餐 · 月付" << t + " · 新购"
        << "-¥199.50" << QColor(Theme::text) << "余额抵扣 ¥0.50";
    // The sign is turned round, not doubled: a total of -1000 fen becomes +¥10. The colour stays
    // that of ordinary spending.
    QTest::newRow("spending of a negative total")
        << 1 << c
        << R"({"plan_name":"基础套餐","period":"月付","type":"退款","paid_amount":-1000,"balance_amount":0,"created_at":1700000000})"
        << "基础套餐 · 月付" << t + " · 退款"
        << "+¥10" << QColor(Theme::text) << "-";
    // A sum beyond the 64-bit range, or a part the reader had to cap, has no amount that could be right.
    QTest::newRow("spending whose sum overflows")
        << 1 << c
        << R"({"plan_name":"基础套餐","period":"月付","type":"新购","paid_amount":9223372036854775000,"balance_amount":1000,"created_at":1700000000})"
        << "基础套餐 · 月付" << t + " · 新购"
        << "—" << QColor(Theme::muted) << "余额抵扣 ¥10";
    // 1e300 does not fit into 64 bits, so the total is unknown and shown as a dash. The balance
    // part was read properly and keeps its note: 1 fen is ¥0.01.
    QTest::newRow("spending with a capped part")
        << 1 << c
        << R"({"plan_name":"基础套餐","period":"月付","type":"新购","paid_amount":1e300,"balance_amount":1,"created_at":1700000000})"
        << "基础套餐 · 月付" << t + " · 新购"
        << "—" << QColor(Theme::muted) << "余额抵扣 ¥0.01";
}

// Feeds one entry to the list of the given tab and compares everything the row shows. Fractional
// fen are rounded before they are added: 19899.999999999996 and 49.99999999 give 19900 + 50 =
// 19950, or ¥199.50, where cutting them off would give ¥199.48.
void TestFinanceCenter::rowTexts()
{
    QFETCH(int, tab);
    QFETCH(QString, route);
    QFETCH(QString, entry);
    QFETCH(QString, title);
    QFETCH(QString, subtitle);
    QFETCH(QString, trailing);
    QFETCH(QColor, colour);
    QFETCH(QString, note);

    // Declared before the rig, so the zone is in force while the rows are built and outlives the
    // page that uses it.
    const tst::TimeZoneOverride zone("Asia/Shanghai");
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    const Json list = Json::array({Json::parse(entry.toStdString())});
    // The route is set before the page is shown because showing it starts the first load. The
    // handler holds the rig by reference, and the rig outlives its own panel; the list is copied
    // into it.
    rig.panel().on("GET", route, [&rig, list](const tst::PanelRequest&) { return rig.panel().ok(pageJson(list)); });
    auto* page = rig.show(new FinanceCenterScreen(0));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
    // The first tab loads by itself when the page opens. For the others the panel's default
    // top-ups come first, and the tap then replaces them.
    if (tab != 0) {
        tst::tap(page->findChild<FinSegment*>()->chip(tab));
        QTRY_VERIFY(!page->controller()->listLoading() && !rows(page).isEmpty());
    }
    QCOMPARE(rows(page).size(), 1);
    FinRow* row = rows(page)[0];
    QCOMPARE(row->title(), title);
    QCOMPARE(row->subtitle(), subtitle);
    QCOMPARE(row->trailing(), trailing);
    QCOMPARE(row->trailingColor(), colour);
    // A row without a note gives no value; the dash stands for it, so one text column covers both
    // cases.
    QCOMPARE(row->note().value_or("-"), note);
    // The button under the top-ups goes with the note.
    QCOMPARE(byKey(page, "fin-continue") != nullptr, note == u"点按继续支付");
}

// What the user sees and what goes to the log are separate columns, because they differ when the
// failure has no message fit for display.
void TestFinanceCenter::failures_data()
{
    QTest::addColumn<bool>("overview");
    QTest::addColumn<PanelReply>("reply");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("logged"); // the failure's raw text
    QTest::newRow("overview: panel message")
        << true << PanelReply::json(500, Json {{"message", "服务维护中"}}) << "服务维护中"
        << "服务维护中";
    // With no message from the panel the user gets a general text, while the log keeps the
    // technical one.
    QTest::newRow("overview: connection lost") << true << PanelReply::close() << "网络错误，请稍后重试"
                                               << "SocketException: RemoteHostClosedError";
    QTest::newRow("list: panel message") << false << PanelReply::json(500, Json {{"message", "记录暂不可用"}})
                                         << "记录暂不可用"
                                         << "记录暂不可用";
    // A 404 from the list is taken as a missing module. That reason goes to the log, the page says
    // only that loading failed, and the panel's own "Not Found" appears in neither.
    QTest::newRow("list: module missing")
        << false << PanelReply::json(404, Json {{"message", "Not Found"}}) << "加载失败"
        << "财务中心未开通";
}

// Breaks one of the two first loads and leaves the other alone. A failed overview takes the place
// of the page's content and offers a retry, while a failed list is confined to the records area.
void TestFinanceCenter::failures()
{
    QFETCH(bool, overview);
    QFETCH(PanelReply, reply);
    QFETCH(QString, text);
    QFETCH(QString, logged);
    Rig rig;
    rig.panel().reply("GET", overview ? "/user/finance/overview" : "/user/finance/deposit/fetch", reply);
    // Capturing starts before the page exists, since the failure happens during its first load.
    tst::LogCapture log;
    auto* page = rig.show(new FinanceCenterScreen(0));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
    // Compares the complete set of finance lines, so a failure logged twice or a second unrelated
    // failure is caught too.
    QCOMPARE(log.lines().filter(QStringLiteral("[Finance]")), QStringList {QStringLiteral("[Finance] ") + logged});
    if (overview) {
        QCOMPARE(byKey<QLabel>(page, "fin-error")->text(), text);
        QVERIFY(byKey<QLabel>(page, "fin-error")->isVisible());
        // Puts the panel's normal replies back; otherwise the retry would run into the same
        // failure.
        rig.panel().resetRoutes();
        tst::tap(byKey(page, "fin-retry"));
        QTRY_VERIFY(!page->controller()->loading() && !page->controller()->error());
        QTRY_VERIFY(byKey(page, "fin-pay")->isVisible());
        idle(page);
    } else {
        // The list's earlier placeholder may still wait for its deletion beside the new one.
        FinEmpty* empty = nullptr;
        // The assignment belongs inside the condition: it is repeated at each attempt, so `empty`
        // ends up pointing to the widget that is shown now.
        QTRY_VERIFY((empty = tst::shownChild<FinEmpty>(page)));
        QCOMPARE(empty->text(), text);
        QCOMPARE(empty->icon(), AppIcon::errorOutline);
        // The rest of the page stands.
        QCOMPARE(byKey<FinStat>(page, "fin-balance")->value(), QStringLiteral("12.50"));
    }
}

// 899 and 900 are the two sides of the switch. 1400 is wide enough for the content's maximum width
// to take effect.
void TestFinanceCenter::columnsFrom900_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("899") << 899 << false;
    QTest::newRow("900") << 900 << true;
    QTest::newRow("1400") << 1400 << true;
}

void TestFinanceCenter::columnsFrom900()
{
    QFETCH(int, width);
    QFETCH(bool, wide);
    Rig rig;
    auto* page = rig.show(new FinanceCenterScreen(0));
    idle(page);
    // The scroll bar's width counts as taken: the available width is the viewport's.
    for (int i = 0; i < 3; ++i) {
        // Corrects the window by the difference between the wanted and the actual viewport width.
        // With a window of 1000 and a viewport of 985, asking for 900 gives 915. It is repeated
        // because a resize can make the scroll bar come or go, which changes the viewport again.
        rig.window().resize(rig.window().width() + width - page->scrollArea()->viewport()->width(), 700);
        rig.settle();
    }
    // Makes sure the correction arrived; the layout checks below mean nothing at another width.
    QCOMPARE(page->scrollArea()->viewport()->width(), width);
    QCOMPARE(page->columns()->wide(), wide);
    idle(page);
    QWidget* records = byKey(page, "fin-records");
    QWidget* balance = byKey(page, "fin-balance");
    // Both corners are mapped to the page, since positions relative to different parents cannot be
    // compared.
    const QPoint r = records->mapTo(page, QPoint(0, 0));
    const QPoint b = balance->mapTo(page, QPoint(0, 0));
    if (wide) {
        QVERIFY(r.x() > b.x());
        QVERIFY(qAbs(r.y() - (b.y() - 16)) <= 1); // top-aligned with the balance card
        // For 900 this is min(868, 1100) - 396 = 472, and for 1400 it is min(1368, 1100) - 396 =
        // 704, so beyond the maximum the records stop growing.
        QCOMPARE(records->width(), qMin(width - 32, 1100) - 380 - 16);
    } else {
        // In one column the records come below the balance and take the full width less the
        // margins: 899 - 32 = 867.
        QVERIFY(r.y() > b.y() + 100);
        QCOMPARE(records->width(), width - 32);
    }
}

// Tapping the selected segment fetches its list again, and tapping another one fetches that list
// alone. The request counts tell the two apart.
void TestFinanceCenter::tappingTheSelectedSegmentReloads()
{
    Rig rig;
    auto* page = rig.show(new FinanceCenterScreen(0));
    idle(page);
    QCOMPARE(rig.panel().count("GET", "/user/finance/deposit/fetch"), 1);
    // A tap starts its load at once: waiting for the end of that load, not for its request to
    // reach the panel, leaves nothing on its way when the next step starts.
    tst::tap(page->findChild<FinSegment*>()->chip(0));
    // Checked without waiting: the flag has to be up as soon as the tap returns, or idle() could
    // pass before the load had begun.
    QVERIFY(page->controller()->listLoading());
    idle(page);
    QCOMPARE(rig.panel().count("GET", "/user/finance/deposit/fetch"), 2);
    QCOMPARE(rows(page).size(), 1);
    tst::tap(page->findChild<FinSegment*>()->chip(2));
    QVERIFY(page->controller()->listLoading());
    idle(page);
    QCOMPARE(rig.panel().count("GET", "/user/finance/ledger/fetch"), 1);
    // Still 2, so the change to the ledger did not ask for the top-ups again.
    QCOMPARE(rig.panel().count("GET", "/user/finance/deposit/fetch"), 2);
    QCOMPARE(page->findChild<FinSegment*>()->index(), 2);
    QCOMPARE(rows(page).size(), 2);
}

// Amounts are typed in yuan. `kept` is what the field lets through, and `outcome` is either the
// text sent to the panel or the error shown instead.
void TestFinanceCenter::amountField_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<QString>("outcome"); // the amount sent, or the error shown

    const QString none = "请选择或输入充值金额";
    const QString limits = "单笔充值 10 – 5000 元";
    // The third decimal is refused as it is typed, so the amount is cut and not rounded.
    QTest::newRow("three decimals") << "12.345"
                                    << "12.34"
                                    << "12.34";
    // The field takes at most seven digits before the point. What is left is far above the
    // maximum, so the limits decide.
    QTest::newRow("eight digits") << "12345678"
                                  << "1234567" << limits;
    QTest::newRow("letter after") << "12a"
                                  << "12"
                                  << "12";
    // A letter at the front empties the field, because what is kept is the valid beginning of the
    // text: "12a" leaves "12", but "a12" leaves nothing.
    QTest::newRow("letter typed in front") << "12|a"
                                           << "" << none;
    QTest::newRow("trailing point sent as typed") << "12."
                                                  << "12."
                                                  << "12.";
    QTest::newRow("one decimal sent as yuan") << "50.5"
                                              << "50.5"
                                              << "50.5";
    // Zero counts as no amount at all and asks for one, as the lone point does; the smallest real
    // amount, 0.01, gets the message about the limits instead.
    QTest::newRow("zero") << "0"
                          << "0" << none;
    QTest::newRow("point alone") << "."
                                 << "." << none;
    QTest::newRow("one fen") << "0.01"
                             << "0.01" << limits;
    QTest::newRow("just below the minimum") << "9.99"
                                            << "9.99" << limits;
    QTest::newRow("minimum") << "10"
                             << "10"
                             << "10";
    QTest::newRow("19.99") << "19.99"
                           << "19.99"
                           << "19.99";
    QTest::newRow("maximum") << "5000"
                             << "5000"
                             << "5000";
    // One fen too much must fail, so the comparison with the limit has to be exact and may not
    // drop the decimals.
    QTest::newRow("one fen above the maximum") << "5000.01"
                                               << "5000.01" << limits;
    QTest::newRow("a million") << "1000000.00"
                               << "1000000.00" << limits;
}

// Types an amount over a chosen preset and presses pay. Rejected amounts must end in a message
// without a request; accepted ones must reach the panel exactly as typed.
void TestFinanceCenter::amountField()
{
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    QFETCH(QString, outcome);
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    auto* page = rig.show(new FinanceCenterScreen(0));
    idle(page);
    // Starting from a preset shows that it fills the field in yuan, 5000 fen as "50", and leaves a
    // mark that typing then has to remove.
    tst::tap(byKey(page, "fin-preset-5000"));
    auto* field = byKey<FinField>(page, "fin-amount");
    QCOMPARE(field->text(), QStringLiteral("50"));
    field->input()->clear();
    // "|" stands for the Home key.
    const QStringList parts = typed.split(u'|');
    QTest::keyClicks(field->input(), parts[0]);
    if (parts.size() > 1) {
        QTest::keyClick(field->input(), Qt::Key_Home);
        QTest::keyClicks(field->input(), parts[1]);
    }
    QCOMPARE(field->text(), kept);
    QVERIFY(!page->controller()->preset()); // typing unmarks the preset
    tst::tap(byKey(page, "fin-pay"));
    // The two error texts are recognised by how they begin; the amounts in the table start with a
    // digit.
    const bool sends = !outcome.startsWith(u"请") && !outcome.startsWith(u"单笔");
    if (!sends) {
        QTRY_VERIFY(rig.snackBars().isShowing());
        QCOMPARE(rig.snackBars().currentText(), outcome);
        QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::error);
        QCOMPARE(rig.panel().count("POST", "/user/finance/deposit/create"), 0);
        return;
    }
    QTRY_VERIFY(openDialog(rig));
    const auto sent = rig.panel().requestsTo("/user/finance/deposit/create");
    QCOMPARE(sent.size(), 1);
    // The amount goes out as a string in yuan, so "12." stays "12." and is not turned into a
    // number on the way.
    QCOMPARE(body(sent[0]), QString::fromStdString(Json {{"amount", outcome.toStdString()}}.dump()));
    // Leaving the dialog ends the payment, and without a credit there must be no message about
    // one.
    tst::tap(byKey(openDialog(rig), "deposit-later"));
    QTRY_VERIFY(!page->controller()->paying());
    QVERIFY(!rig.snackBars().isShowing());
    QCOMPARE(field->text(), kept); // the field keeps its text after a top-up
}

// The whole way of a top-up: preset, dialog, one check that is still waiting, one that is
// credited, then back on the page with a message and fresh data.
void TestFinanceCenter::presetTopUpIsCredited()
{
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    auto& panel = rig.panel();
    // The scripted replies are used in order, so the first check finds the order waiting and the
    // second finds it paid.
    panel.script("GET", "/user/finance/deposit/check",
        {panel.ok(depositJson(tradeNo, 5000, 0)), panel.ok(depositJson(tradeNo, 5000, 1))});
    auto* page = rig.show(new FinanceCenterScreen(0));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
    // Leaves the top-up tab on purpose, so that the jump back to it after the credit can be seen.
    tst::tap(page->findChild<FinSegment*>()->chip(2));
    QTRY_COMPARE(page->controller()->tab(), 2);
    tst::tap(byKey(page, "fin-preset-5000"));
    tst::tap(byKey(page, "fin-pay"));
    QTRY_VERIFY(openDialog(rig));
    QCOMPARE(body(panel.requestsTo("/user/finance/deposit/create")[0]), QStringLiteral(R"({"amount":"50"})"));
    // The pay button stays busy for as long as the dialog is open, not just until the deposit has
    // been created.
    QVERIFY(byKey<ActionButton>(page, "fin-pay")->busy());
    DepositDialog* dialog = openDialog(rig);
    QCOMPARE(dialog->statusText(), QStringLiteral("剩余 30:00 · 正在等待到账…"));

    tst::tap(byKey(dialog, "deposit-paid"));
    QTRY_COMPARE(panel.count("GET", "/user/finance/deposit/check"), 1);
    // The first check must have ended before the next press. A press during a running check joins
    // it and would not fetch the second reply.
    QTRY_VERIFY(!dialog->controller()->checking());
    QCOMPARE(panel.requestsTo("/user/finance/deposit/check")[0].queryValue("trade_no"), tradeNo);
    QVERIFY(rig.overlays().isOpen(dialog));
    tst::tap(byKey(dialog, "deposit-paid"));
    QTRY_COMPARE(rig.overlays().count(), 0);
    QTRY_VERIFY(!page->controller()->paying());
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("充值 50 元已到账"));
    QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::normal);
    QCOMPARE(page->controller()->tab(), 0);
    QCOMPARE(page->findChild<FinSegment*>()->index(), 0);
    // One overview for the opening of the page and one for the credit, which changed the balance.
    QCOMPARE(panel.count("GET", "/user/finance/overview"), 2);
    QTRY_VERIFY(!page->controller()->listLoading());
    // The top-ups were asked for again after the second overview.
    QCOMPARE(panel.last().route, QStringLiteral("/user/finance/deposit/fetch"));
}

// The payment page's address comes from the panel. The table holds one web address that is opened
// and three other kinds that must not reach the system.
void TestFinanceCenter::unsafePaymentPagesAreNeverOpened_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://pay.example.com/D2" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("UNC path") << "\\\\host\\share\\pay.exe" << false;
}

void TestFinanceCenter::unsafePaymentPagesAreNeverOpened()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    DepositDialog* dialog = topUpPayingAt(rig, url);
    QVERIFY(dialog);
    // An https page opens by itself together with the dialog. Waiting for that first launch keeps
    // it apart from the one the button causes.
    if (opened)
        QTRY_COMPARE(rig.urlLauncher().launched().size(), 1);
    tst::tap(byKey(dialog, "deposit-open"));
    rig.settle();
    // Two launches for https, one automatic and one from the button. For the others neither way
    // may lead to one, and settling first gives a wrong launch time to happen.
    QCOMPARE(rig.urlLauncher().launched().size(), opened ? 2 : 0);
    if (opened)
        QCOMPARE(rig.urlLauncher().launched()[0], QUrl(url));
}

void TestFinanceCenter::unopenedPaymentPageIsOfferedToCopy_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("offered");
    // The query part is there to show that the complete address is copied.
    QTest::newRow("no browser") << "https://pay.example.com/D2?t=9" << true;
    // A page that is never opened is not offered either.
    QTest::newRow("file") << "file:///etc/passwd" << false;
}

// When the system refuses to open the page, the user gets the link to copy, so that the payment
// can still be made in a browser.
void TestFinanceCenter::unopenedPaymentPageIsOfferedToCopy()
{
    QFETCH(QString, url);
    QFETCH(bool, offered);
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    // Set before the top-up, because the dialog tries to open the page as soon as it appears.
    rig.urlLauncher().refuseScheme(QStringLiteral("https"));
    DepositDialog* dialog = topUpPayingAt(rig, url);
    QVERIFY(dialog);
    tst::tap(byKey(dialog, "deposit-open"));
    rig.settle();
    QVERIFY(rig.urlLauncher().launched().isEmpty());
    if (!offered) {
        QVERIFY(rig.snackBars().currentActionLabel().isEmpty());
        return;
    }
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("无法打开链接，可复制后在浏览器中打开"));
    QCOMPARE(rig.snackBars().currentActionLabel(), QStringLiteral("复制链接"));
    // Emptied first, so that text left by an earlier test cannot pass for the copied link.
    QGuiApplication::clipboard()->clear();
    QVERIFY(rig.snackBars().triggerAction());
    QCOMPARE(QGuiApplication::clipboard()->text(), url);
}

// The panel answers with success but without a trade number. Such an order could not be checked
// later, so it counts as a failed creation: an error, no dialog, and a pay button that works
// again.
void TestFinanceCenter::creationWithoutTradeNumber()
{
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    auto& panel = rig.panel();
    panel.reply("POST", "/user/finance/deposit/create", panel.ok(Json {{"amount", 5000}, {"status", 0}}));
    auto* page = rig.show(new FinanceCenterScreen(0));
    idle(page);
    tst::tap(byKey(page, "fin-preset-5000"));
    tst::tap(byKey(page, "fin-pay"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("下单失败，请稍后再试"));
    QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::error);
    QCOMPARE(rig.overlays().count(), 0);
    QTRY_VERIFY(!page->controller()->paying());
    QVERIFY(byKey(page, "fin-pay")->isEnabled());
}

void TestFinanceCenter::copyTheWholeAddress()
{
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    // A blank page is enough: the dialog is opened directly here, without the finance page behind
    // it.
    rig.show(new QWidget);
    auto* dialog = new DepositDialog(DepositOrder::fromJson(depositJson(tradeNo, 5000, 0)), FinanceApi());
    // The dialog's result does not matter in this test, so both callbacks are empty.
    ui::runBound(
        &rig.window(), rig.overlays().open<bool>(dialog, DialogFrame::options(false)), [](std::optional<bool>) {},
        [](std::exception_ptr) {});
    rig.settle();
    QGuiApplication::clipboard()->clear();
    tst::tap(byKey(dialog, "deposit-copy"));
    QCOMPARE(QGuiApplication::clipboard()->text(), address);
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已复制收款地址"));
    // No address: "—" and nothing to copy; no USDT amount: "— USDT".
    auto* bare = new DepositDialog(
        DepositOrder::fromJson(Json {{"trade_no", "D7"}, {"amount", 100}, {"expire_at", orderStart + 600}}),
        FinanceApi());
    ui::runBound(
        &rig.window(), rig.overlays().open<bool>(bare, DialogFrame::options(false)), [](std::optional<bool>) {},
        [](std::exception_ptr) {});
    rig.settle();
    QVERIFY(byKey(bare, "deposit-copy")->isHidden());
    QStringList texts;
    // These texts carry no key of their own here, so the labels' contents are collected and
    // searched.
    for (QLabel* l : bare->findChildren<QLabel*>())
        texts << l->text();
    QVERIFY(texts.contains(QStringLiteral("— USDT")));
    QVERIFY(texts.contains(QStringLiteral("—")));
    QVERIFY(texts.contains(QStringLiteral("剩余 10:00 · 正在等待到账…")));
}

// Plays seven check replies against one dialog and follows its state after each. The order on
// screen may only be changed by an answer about that same order, expiry by the panel ends polling,
// and a credit wins even after that.
void TestFinanceCenter::dialogKeepsItsOrder()
{
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    auto& panel = rig.panel();
    const QString other = QStringLiteral("D999");
    // Replies one to four are two malformed bodies, a credited order with another number and a
    // server error. The fifth says expired, the sixth waiting again and the seventh credited.
    panel.script("GET", "/user/finance/deposit/check",
        {panel.ok(Json::array({1, 2})), panel.ok(Json("paid")), panel.ok(depositJson(other, 100, 1)),
            PanelReply::json(500, Json {{"message", "稍后再试"}}), panel.ok(depositJson(tradeNo, 5000, 2)),
            panel.ok(depositJson(tradeNo, 5000, 0)), panel.ok(depositJson(tradeNo, 5000, 1))});
    rig.show(new QWidget);
    const DepositOrder order = DepositOrder::fromJson(depositJson(tradeNo, 5000, 0));
    // The checks are driven by hand here; the timer only starts them.
    auto* dialog = new DepositDialog(order, FinanceApi(), std::chrono::hours(1));
    // Two layers, because two things are asked: the outer one tells whether the dialog has closed
    // at all, the inner one holds the answer it closed with, which may itself be missing.
    std::optional<std::optional<bool>> result;
    ui::runBound(
        &rig.window(), rig.overlays().open<bool>(dialog, DialogFrame::options(false)),
        [&result](std::optional<bool> r) { result = r; }, [](std::exception_ptr) {});
    DepositController* c = dialog->controller();
    // Two answers that are no order, one for another order and a refused check: still waiting
    // for this order.
    for (int i = 0; i < 4; ++i)
        tst::await(c->check());
    QCOMPARE(c->order().trade_no(), tradeNo);
    QCOMPARE(c->order().amount(), 5000);
    QCOMPARE(c->status(), 0);
    QVERIFY(c->polling());
    QVERIFY(!result);
    // Expired by the panel: polling stops, and a later waiting answer does not undo it.
    tst::await(c->check());
    QCOMPARE(c->status(), 2);
    QVERIFY(!c->polling());
    QVERIFY(byKey(dialog, "deposit-open")->isHidden());
    QVERIFY(byKey(dialog, "deposit-copy")->isHidden());
    // The sixth reply says waiting. If it were accepted, an expired order would offer its address
    // for payment again.
    tst::await(c->check());
    QCOMPARE(c->status(), 2);
    QCOMPARE(dialog->statusText(), QStringLiteral("订单已过期，如已转账请联系客服并提供交易哈希"));
    // A press while a check runs waits for that check instead of sending another.
    tst::tap(byKey(dialog, "deposit-paid"));
    tst::tap(byKey(dialog, "deposit-paid"));
    // A late credit still closes the dialog with true.
    QTRY_VERIFY(result.has_value());
    QCOMPARE(*result, std::optional<bool>(true));
    // Four ignored checks, the expiry, the late waiting answer and the credit make seven, so the
    // second press sent none of its own.
    QCOMPARE(panel.count("GET", "/user/finance/deposit/check"), 7);
    // The foreign order in the third reply has not leaked into later requests either.
    for (const auto& r : panel.requestsTo("/user/finance/deposit/check"))
        QCOMPARE(r.queryValue("trade_no"), tradeNo);
}

// The clock stands exactly on the expiry, which already counts as expired. Paying is no longer
// offered, but the status can still be checked by hand for someone who has transferred the money.
void TestFinanceCenter::expiredOrder()
{
    Rig rig;
    rig.folders().clock().pin((orderStart + 1800) * 1000);
    rig.show(new QWidget);
    const DepositOrder order = DepositOrder::fromJson(depositJson(tradeNo, 5000, 0, "https://pay.example.com/D2"));
    auto* dialog = new DepositDialog(order, FinanceApi());
    ui::runBound(
        &rig.window(), rig.overlays().open<bool>(dialog, DialogFrame::options(false)), [](std::optional<bool>) {},
        [](std::exception_ptr) {});
    rig.settle();
    QVERIFY(dialog->controller()->expired());
    QVERIFY(byKey(dialog, "deposit-open")->isHidden());
    QVERIFY(byKey(dialog, "deposit-copy")->isHidden());
    QCOMPARE(dialog->statusText(), QStringLiteral("订单已过期，如已转账请联系客服并提供交易哈希"));
    tst::tap(byKey(dialog, "deposit-paid"));
    QTRY_COMPARE(rig.panel().count("GET", "/user/finance/deposit/check"), 1);
    QTRY_VERIFY(!dialog->controller()->checking());
    // Though the order has a payment page, the launcher was not even asked: the automatic opening
    // is skipped for an expired order.
    QVERIFY(rig.urlLauncher().asked().isEmpty());
    QVERIFY(rig.urlLauncher().launched().isEmpty());
}

// Nobody presses anything: the status is checked at every poll tick and the countdown follows
// the clock at every tick; past the local expiry the checks go on, so a late credit still counts.
void TestFinanceCenter::checksAndCountdownRunOnTheirOwn()
{
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    auto& panel = rig.panel();
    // Shared between the test and the panel's handler, so changing the value below changes the
    // answers to later checks.
    auto credited = std::make_shared<int>(0);
    panel.on("GET", "/user/finance/deposit/check",
        [&panel, credited](const tst::PanelRequest&) { return panel.ok(depositJson(tradeNo, 5000, *credited)); });
    // The controller runs without a dialog here, with both intervals at 20 ms to keep the test
    // short. It is declared after the rig, so it stops before the panel goes away.
    DepositController c(
        UrlLauncher::instance(), DepositOrder::fromJson(depositJson(tradeNo, 5000, 0)), FinanceApi(), 20ms, 20ms);
    QCOMPARE(c.secondsLeft(), 1800);
    QTRY_VERIFY(panel.count("GET", "/user/finance/deposit/check") >= 2);
    rig.folders().clock().pin((orderStart + 65) * 1000);
    // 65 of the 1800 seconds have passed, which leaves 1735.
    QTRY_COMPARE(c.secondsLeft(), 1735);
    // Expired by the local clock only: still checked.
    rig.folders().clock().pin((orderStart + 1900) * 1000);
    QTRY_VERIFY(c.expired());
    QVERIFY(c.polling());
    // The count is taken after the expiry was noticed, so a higher one can only come from checks
    // that went on.
    const int checks = panel.count("GET", "/user/finance/deposit/check");
    QTRY_VERIFY(panel.count("GET", "/user/finance/deposit/check") > checks);
    // The spy has to listen before the answer changes, or the signal could be sent unheard.
    QSignalSpy spy(&c, &DepositController::credited);
    *credited = 1;
    QTRY_COMPARE(spy.count(), 1);
    QCOMPARE(c.status(), 1);
    QVERIFY(!c.polling());
}

// Of four top-ups the button must pick the right one: D1 is credited, D2 is waiting but ran out a
// second ago, D3 and D4 can both be paid, and the earlier in the list is taken.
void TestFinanceCenter::continuePaying()
{
    Rig rig;
    rig.folders().clock().pin(orderStart * 1000);
    auto& panel = rig.panel();
    const Json list = Json::array({depositJson("D1", 1000, 1, "https://pay.example/D1"),
        depositJson("D2", 2000, 0, "https://pay.example/D2", orderStart - 1),
        depositJson("D3", 3000, 0, "https://pay.example/D3"), depositJson("D4", 4000, 0, "https://pay.example/D4")});
    panel.on("GET", "/user/finance/deposit/fetch",
        [&panel, list](const tst::PanelRequest&) { return panel.ok(pageJson(list)); });
    auto* page = rig.show(new FinanceCenterScreen(0));
    QTRY_VERIFY(!page->controller()->listLoading() && byKey(page, "fin-continue"));
    tst::tap(byKey(page, "fin-continue"));
    QTRY_VERIFY(openDialog(rig));
    // The first waiting order whose time has not run out.
    QCOMPARE(openDialog(rig)->controller()->order().trade_no(), QStringLiteral("D3"));
    QTRY_COMPARE(rig.urlLauncher().launched().size(), 1);
    QCOMPARE(rig.urlLauncher().launched()[0], QUrl("https://pay.example/D3"));
    // While it is open, the button does nothing.
    QVERIFY(!page->controller()->continuable()->trade_no().isEmpty());
    // Called on the controller directly, as the button lies beneath the open dialog. The call has
    // to end by itself and leave a single overlay.
    tst::await(page->controller()->continuePaying());
    QCOMPARE(rig.overlays().count(), 1);
    // Leaving the dialog without a credit reloads the overview too, once. The count is taken
    // before closing so that this one can be told apart.
    const int overviews = panel.count("GET", "/user/finance/overview");
    tst::tap(byKey(openDialog(rig), "deposit-later"));
    QTRY_COMPARE(panel.count("GET", "/user/finance/overview"), overviews + 1);
    idle(page);
}

// A new language reaches the open page, its fixed texts as well as its records.
void TestFinanceCenter::followsTheLanguage()
{
    Rig rig;
    auto* page = rig.show(new FinanceCenterScreen(999));
    QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
    QCOMPARE(byKey<FinStat>(page, "fin-balance")->label(), QStringLiteral("账户余额"));
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    // The first text is waited for, since the page follows the change in its own time; after that
    // the others are expected to have changed with it.
    QTRY_COMPARE(byKey<FinStat>(page, "fin-balance")->label(), QStringLiteral("Account balance"));
    QCOMPARE(byKey<ActionButton>(page, "fin-pay")->label(), QStringLiteral("Pay now"));
    QCOMPARE(page->findChild<FinSegment*>()->items().first(), QStringLiteral("Top-up history"));
    // The notice is hidden while the module is present, but its text must follow as well, or it
    // would appear later in the old language.
    QCOMPARE(page->findChild<FinUnavailable*>()->title(), QStringLiteral("Finance Center is not enabled"));
}

void TestFinanceCenter::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

// Takes pictures and checks little besides reaching each state. The width of 520 gives the single
// column and 1200 the two columns.
void TestFinanceCenter::gallery()
{
    QFETCH(QString, language);
    const tst::TimeZoneOverride zone("Asia/Shanghai");
    {
        // The two halves sit in blocks of their own, so the first rig and its panel are gone
        // before the second one is built.
        Rig rig({.size = QSize(520, 900)}, language);
        rig.folders().clock().pin(orderStart * 1000);
        auto& panel = rig.panel();
        // One order each for waiting, credited and expired, so a single picture shows the three
        // looks of a row and the button to continue.
        const Json list = Json::array({depositJson("D3", 10000, 0, "https://pay.example/D3"),
            depositJson("D1", 5000, 1), depositJson("D0", 20000, 2)});
        panel.on("GET", "/user/finance/deposit/fetch",
            [&panel, list](const tst::PanelRequest&) { return panel.ok(pageJson(list)); });
        auto* page = rig.show(new FinanceCenterScreen(0));
        QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
        // Marks the preset for the pictures and also supplies the amount for the payment further
        // down.
        tst::tap(byKey(page, "fin-preset-10000"));
        rig.shot("finance-full-narrow-" + language);
        rig.window().resize(1200, 760);
        rig.settle();
        rig.shot("finance-full-wide-" + language);
        tst::tap(page->findChild<FinSegment*>()->chip(2));
        QTRY_VERIFY(!page->controller()->listLoading());
        QTest::qWait(250); // the chips' change of selection
        rig.shot("finance-ledger-wide-" + language);

        // Back to the top-ups, so that they are the records behind the dialog in its pictures.
        tst::tap(page->findChild<FinSegment*>()->chip(0));
        QTRY_VERIFY(!page->controller()->listLoading());
        tst::tap(byKey(page, "fin-pay"));
        QTRY_VERIFY(openDialog(rig));
        QTest::qWait(400); // the dialog's entrance
        rig.shot("finance-payment-dialog-" + language);
        // Moving the clock to the expiry is enough: the open dialog notices at its next tick,
        // which the following line waits for.
        rig.folders().clock().pin((orderStart + 1800) * 1000);
        QTRY_VERIFY(openDialog(rig)->controller()->expired());
        rig.shot("finance-payment-dialog-expired-" + language);
    }
    {
        Rig rig({.size = QSize(1200, 760)}, language);
        rig.folders().clock().pin(orderStart * 1000);
        rig.panel().financeEnabled = false;
        rig.panel().orders.clear();
        // Statuses 3 and 4 are among those the reduced list shows; an order with status 0 or 2
        // would leave no row in the picture.
        rig.panel().orders << tst::FakePanel::Order {QStringLiteral("T1"), 1, QStringLiteral("month_price"), 1500, 3,
            orderStart}
                           << tst::FakePanel::Order {
                                  QStringLiteral("T2"), 1, QStringLiteral("year_price"), 12000, 4, orderStart + 86400};
        auto* page = rig.show(new FinanceCenterScreen(1250));
        QTRY_VERIFY(!page->controller()->loading() && !page->controller()->listLoading());
        rig.shot("finance-reduced-wide-" + language);
        rig.window().resize(520, 900);
        rig.settle();
        rig.shot("finance-reduced-narrow-" + language);
    }
}

// Supplies main() with the application object the widgets need. The include after it is required
// because a class with Q_OBJECT is defined in this source file and its generated code must see
// that definition.
QTEST_MAIN(TestFinanceCenter)
#include "tst_finance_center.moc"
