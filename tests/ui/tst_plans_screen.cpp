// The plans tab on the screen rig against the fake panel: card prices, the plan list and its
// failures, refresh and retry past the cache, the order route's result, and the gift-card dialog.
#include "l10n/locale_controller.h"
#include "panel/plan.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/decorative_loops.h"
#include "ui/screens/plans/plans_controller.h"
#include "ui/screens/plans/plans_screen.h"
#include "ui/screens/plans/redeem_gift_dialog.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/text_button.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using tst::PanelReply;

namespace {

using Rig = tst::LanguageRig;

// Takes the page and the object name of one of its labels.
const auto text = tst::labelText;

// A loaded machine may take a while. The helpers give false or null when a check failed (a failed
// check returns from the helper only), and every caller checks.
constexpr int wait = 30000;

// A missing widget becomes false, which the caller reports through QVERIFY, where a click on null
// would not point to the cause. True says only that the click was sent.
[[nodiscard]] bool tap(QWidget* w)
{
    if (!w)
        return false;
    QTest::mouseClick(w, Qt::LeftButton);
    return true;
}

// Waits until the page has an outcome, which may be the list or a failure. A test that needs one
// of the two has to check for it afterwards.
[[nodiscard]] bool listed(PlansScreen* page)
{
    // The macro returns without a value when it fails, so it sits in a lambda of its own and the
    // result is read from currentTestFailed().
    [&] { QTRY_VERIFY_WITH_TIMEOUT(page->findChild<QWidget*>("plans-list") || page->controller()->failed(), wait); }();
    return !QTest::currentTestFailed();
}

// Presses the redeem card and waits for the dialog to appear somewhere under the window. The
// search is by type and takes the first match, so a test should have one gift dialog at a time.
RedeemGiftDialog* openGift(Rig& rig, PlansScreen* page)
{
    if (!tap(page->findChild<TvTap*>("plans-redeem")))
        return nullptr;
    RedeemGiftDialog* dialog = nullptr;
    [&] { QTRY_VERIFY_WITH_TIMEOUT((dialog = rig.window().findChild<RedeemGiftDialog*>()), wait); }();
    return QTest::currentTestFailed() ? nullptr : dialog;
}

// The code is put into the field exactly as given, blanks included, so that the tests can see what
// the dialog does with them.
[[nodiscard]] bool typeAndRedeem(RedeemGiftDialog* dialog, const QString& code)
{
    dialog->field()->input()->setText(code);
    return tap(dialog->findChild<TvTap*>("gift-redeem"));
}

// A page the order route stands in for: it closes with the result the test gives.
struct StubOrder : QWidget { };

} // namespace

// Qt Test calls the slot ending in _data before the test of the same name. A new Rig in each test
// keeps routes and request counts apart.
class TestPlansScreen : public QObject {
    Q_OBJECT

private slots:
    void cardPrice_data();
    void cardPrice();
    void cardsInPanelOrder();
    void emptyList();
    void failures_data();
    void failures();
    void refreshAndRetrySkipTheCache();
    void orderRoute_data();
    void orderRoute();
    void giftBlankSendsNothing();
    void giftOutcomes_data();
    void giftOutcomes();
    void giftRedeemedWhenUserRefreshFails();
    void giftStaysOpenWhileRedeeming();
    void giftDialogLook();
    void gallery_data();
    void gallery();
};

// Together the rows fix the choice of price: the month first, then the year, then the one-time
// price, then other periods such as the quarter. A price of 0 counts as absent. A one-time price
// has no period, and the reset price is not used at all, so a plan with only that comes out as 0
// fen.
void TestPlansScreen::cardPrice_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("period");
    QTest::newRow("monthly first") << QByteArray(R"({"month_price":1000,"year_price":10000})") << qint64(1000)
                                   << "month_price";
    QTest::newRow("monthly 0: yearly") << QByteArray(R"({"month_price":0,"year_price":10000})") << qint64(10000)
                                       << "year_price";
    QTest::newRow("no monthly: yearly") << QByteArray(R"({"year_price":10000,"onetime_price":500})") << qint64(10000)
                                        << "year_price";
    QTest::newRow("one-time, no suffix") << QByteArray(R"({"onetime_price":990,"quarter_price":4000})") << qint64(990)
                                         << "";
    QTest::newRow("quarter only is not free")
        << QByteArray(R"({"quarter_price":4000})") << qint64(4000) << "quarter_price";
    QTest::newRow("years only") << QByteArray(R"({"three_year_price":0,"two_year_price":50000})") << qint64(50000)
                                << "two_year_price";
    QTest::newRow("reset price is no plan price") << QByteArray(R"({"reset_price":500})") << qint64(0) << "";
    QTest::newRow("nothing priced") << QByteArray(R"({})") << qint64(0) << "";
}

void TestPlansScreen::cardPrice()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, fen);
    QFETCH(QString, period);
    // The rows hold prices only; the fields that they share are added here. Even the row without
    // prices is an object, so adding keys to it works.
    Json j = Json::parse(json.toStdString());
    j["id"] = 1;
    j["name"] = "p";
    j["transfer_enable"] = 10;
    const CardPrice price = PlansController::cardPrice(Plan::fromJson(j));
    QCOMPARE(price.fen, fen);
    // A missing period compares as an empty string, which is how the rows for a one-time price and
    // for no price write it.
    QCOMPARE(price.period.value_or(QString()), period);
}

void TestPlansScreen::cardsInPanelOrder()
{
    Rig rig;
    // The route must be in place before the page is shown, because showing it starts the request.
    rig.panel().on("GET", "/user/plan/fetch", [&](const tst::PanelRequest&) {
        return rig.panel().ok(Json::array({
            {{"id", 7}, {"name", "季度套餐"}, {"transfer_enable", 50}, {"quarter_price", 4500}, {"content", nullptr}},
            {{"id", 8}, {"name", "年度套餐"}, {"transfer_enable", 300}, {"month_price", 0}, {"year_price", 15050},
                {"content", "<p>全球 <b>专线</b></p>"}},
        }));
    });
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    QCOMPARE(text(page, "plan-name-0"), QStringLiteral("季度套餐"));
    // Whole yuan are shown without decimals: 4500 fen is ¥45, while the 15050 fen of the second
    // card are ¥150.50. The number in each object name is the position in the panel's list and not
    // the plan's id.
    QCOMPARE(text(page, "plan-price-0"), QStringLiteral("¥45"));
    QCOMPARE(text(page, "plan-suffix-0"), QStringLiteral("/季付"));
    // This plan's content is null, so the card falls back to a default description.
    QCOMPARE(page->findChild<QLabel*>("plan-desc-0")->accessibleDescription(), QStringLiteral("全球节点"));
    QCOMPARE(text(page, "plan-name-1"), QStringLiteral("年度套餐"));
    QCOMPARE(text(page, "plan-price-1"), QStringLiteral("¥150.50"));
    // The monthly price of this plan is 0 and is passed over, so price and suffix both come from
    // the yearly one.
    QCOMPARE(text(page, "plan-suffix-1"), QStringLiteral("/年付"));
    // The description may hold markup; it shows as its text.
    QCOMPARE(page->findChild<QLabel*>("plan-desc-1")->accessibleDescription(), QStringLiteral("全球 专线"));
}

void TestPlansScreen::emptyList()
{
    Rig rig;
    rig.panel().on("GET", "/user/plan/fetch", [&](const tst::PanelRequest&) { return rig.panel().ok(Json::array()); });
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    // An empty list is a success and not a failure: the header and the redeem card must stay
    // usable when there is nothing to buy.
    QVERIFY(listed(page));
    QVERIFY(page->findChild<SectionHeader*>("plans-header"));
    QVERIFY(page->findChild<TvTap*>("plans-redeem"));
    QVERIFY(!page->findChild<QWidget*>("plan-card-0"));
}

void TestPlansScreen::failures_data()
{
    // True makes the panel answer with an error and a message, which the page shows as it is.
    // False drops the connection, and the page then shows a general network text while the log
    // keeps the details.
    QTest::addColumn<bool>("panelError");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("logged"); // how the one log line begins
    QTest::newRow("panel message") << true << "套餐服务维护中"
                                   << "[Plans] 套餐服务维护中";
    QTest::newRow("connection dropped") << false << "网络错误"
                                        << "[Plans] SocketException: ";
}

void TestPlansScreen::failures()
{
    QFETCH(bool, panelError);
    QFETCH(QString, shown);
    QFETCH(QString, logged);
    Rig rig;
    rig.panel().reply("GET", "/user/plan/fetch",
        panelError ? rig.panel().fail(QStringLiteral("套餐服务维护中"), 500) : PanelReply::close());
    // The capture starts before the page is made, since the request and its log line follow from
    // showing the page.
    tst::LogCapture log;
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    QTRY_COMPARE(text(page, "plans-error"), shown);
    const QStringList lines = log.lines().filter(QStringLiteral("[Plans]"));
    // One failure has to leave exactly one line. Only its beginning is compared, because the rest
    // of a socket error is not fixed by this test.
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines.first().startsWith(logged), qPrintable(lines.first()));
}

void TestPlansScreen::refreshAndRetrySkipTheCache()
{
    Rig rig;
    auto& panel = rig.panel();
    {
        // A first page fills the cache; a second one may take its answer from there.
        auto* first = rig.show(new PlansScreen([](const Plan&) {}));
        QVERIFY(listed(first));
    }
    QCOMPARE(panel.count("GET", "/user/plan/fetch"), 1);
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    // The count has not moved, so the second page got its list from the cache. Without this step
    // the test could not show that a refresh goes past it.
    QCOMPARE(panel.count("GET", "/user/plan/fetch"), 1);

    QVERIFY(tap(page->findChild<SectionHeader*>("plans-header")->actionButton()));
    QTRY_COMPARE(panel.count("GET", "/user/plan/fetch"), 2);
    QTRY_VERIFY(page->findChild<QWidget*>("plan-card-1"));

    // From here the panel drops the connection. The refresh must show the error although an
    // earlier list is still known from before.
    panel.reply("GET", "/user/plan/fetch", PanelReply::close());
    QVERIFY(tap(page->findChild<SectionHeader*>("plans-header")->actionButton()));
    QTRY_COMPARE(text(page, "plans-error"), QStringLiteral("网络错误"));
    panel.resetRoutes();
    // The count is taken anew instead of being assumed to be 3, so the test does not depend on how
    // many requests the dropped refresh made. It is read before the retry is pressed, and exactly
    // one more is expected.
    const int beforeRetry = panel.count("GET", "/user/plan/fetch");
    QVERIFY(tap(page->findChild<TvTap*>("plans-retry")));
    QTRY_COMPARE(panel.count("GET", "/user/plan/fetch"), beforeRetry + 1);
    QTRY_VERIFY(page->findChild<QWidget*>("plan-card-1"));
}

void TestPlansScreen::orderRoute_data()
{
    QTest::addColumn<int>("result"); // 0 back, 1 true, 2 false
    QTest::addColumn<int>("checkouts");
    QTest::newRow("back") << 0 << 0;
    QTest::newRow("paid and started") << 1 << 1;
    QTest::newRow("closed with false") << 2 << 0;
}

void TestPlansScreen::orderRoute()
{
    QFETCH(int, result);
    QFETCH(int, checkouts);
    Rig rig;
    // Collects the ids of the plans handed to the page's callback; its size at the end is the
    // number of started checkouts.
    QList<qint64> called;
    auto* page = rig.show(new PlansScreen([&](const Plan& p) { called.append(p.id()); }));
    // A QPointer turns null when the stub is deleted after the pop, so no dangling pointer is left
    // behind.
    QPointer<QWidget> opened;
    qint64 openedFor = 0;
    // The factory puts the stub in place of the real order page, so the test can close the route
    // with a result of its choice. It has to be set before the card is tapped.
    page->setOrderPageFactory([&](const Plan& p) {
        openedFor = p.id();
        return (opened = new StubOrder).data();
    });
    QVERIFY(listed(page));
    QVERIFY(tap(page->findChild<TvTap*>("plan-card-1")));
    QTRY_VERIFY(opened && rig.navigator().currentPage() == opened);
    // Card 1 is the second card, and the second plan of the fake panel has the id 2.
    QCOMPARE(openedFor, 2);
    // The push has to finish before the page is popped, so that the return is not mixed with the
    // opening animation.
    QTRY_VERIFY(!rig.navigator().isAnimating());
    // Going back carries no result at all, which is different from closing with false. Only true,
    // from row value 1, may start a checkout; value 2 gives false.
    if (result == 0)
        rig.navigator().pop();
    else
        rig.navigator().pop(result == 1);
    QTRY_COMPARE(rig.navigator().currentPage(), page);
    // Two of the rows expect no call, and that cannot be waited for. Settling gives a wrong call
    // time to happen before the list is read.
    rig.settle();
    QCOMPARE(called.size(), checkouts);
    if (checkouts)
        QCOMPARE(called.first(), 2);
}

void TestPlansScreen::giftBlankSendsNothing()
{
    Rig rig;
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    RedeemGiftDialog* dialog = openGift(rig, page);
    QVERIFY(dialog);
    // Three spaces trim to nothing, so the press should have no effect: no request, no message,
    // and the dialog stays open for a real code.
    QVERIFY(typeAndRedeem(dialog, QStringLiteral("   ")));
    rig.settle();
    QCOMPARE(rig.panel().count("POST", "/user/redeemgiftcard"), 0);
    QVERIFY(dialog->message().isEmpty());
    QVERIFY(rig.overlays().isOpen(dialog));
}

void TestPlansScreen::giftOutcomes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("answer"); // 0 true, 1 false, 2 panel error, 3 dropped
    QTest::addColumn<QString>("message");
    // The code is typed with a space before it and a space and a tab after it. The request must
    // carry it without them.
    QTest::newRow("redeemed, sent trimmed") << " GIFT-2024-OK \t" << 0 << "";
    QTest::newRow("invalid") << "NOPE-0000" << 1 << "无效的兑换码";
    QTest::newRow("panel refuses") << "INVALIDCODE" << 2 << "兑换失败: 兑换码无效";
    // The code is the same as in the first row, so only the lost connection makes the difference.
    // The message column is a beginning, as the text after it depends on the error.
    QTest::newRow("connection dropped") << "GIFT-2024-OK" << 3 << "兑换失败: ";
}

void TestPlansScreen::giftOutcomes()
{
    QFETCH(QString, code);
    QFETCH(int, answer);
    QFETCH(QString, message);
    Rig rig;
    auto& panel = rig.panel();
    // Only the values 1 and 3 need a route of their own. For 0 and 2 the fake panel's own answer
    // to the code is used.
    if (answer == 1)
        panel.reply("POST", "/user/redeemgiftcard", PanelReply::json(200, Json {{"data", false}}));
    if (answer == 3)
        panel.reply("POST", "/user/redeemgiftcard", PanelReply::close());
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    // The counts are taken after the page has loaded, so that later differences come from the
    // redeeming alone.
    const int plansBefore = panel.count("GET", "/user/plan/fetch");
    const int infoBefore = panel.count("GET", "/user/info");
    RedeemGiftDialog* dialog = openGift(rig, page);
    QVERIFY(dialog);
    // On success the dialog may be deleted while the test still refers to it. The QPointer lets
    // the checks treat a deleted dialog and a closed one alike.
    QPointer<RedeemGiftDialog> alive(dialog);
    QVERIFY(typeAndRedeem(dialog, code));
    QTRY_COMPARE(panel.count("POST", "/user/redeemgiftcard"), 1);
    QCOMPARE(panel.requestsTo("/user/redeemgiftcard").first().text("giftcard"), code.trimmed());
    if (answer == 0) {
        QTRY_VERIFY(!alive || !rig.overlays().isOpen(alive));
        QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("兑换成功"));
        QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::success);
        // A redeemed card can change what the account has, so the plans and the user are each read
        // once more. The user count is compared without waiting, so that request must have gone
        // out by the time the plan request is seen.
        QTRY_COMPARE(panel.count("GET", "/user/plan/fetch"), plansBefore + 1);
        QCOMPARE(panel.count("GET", "/user/info"), infoBefore + 1);
        return;
    }
    QTRY_VERIFY(!dialog->busy());
    QVERIFY(dialog->message().startsWith(message));
    QVERIFY(rig.overlays().isOpen(dialog));
    // After a failure the typed text stays as it was, so that it can be corrected and sent again.
    // The plan list is not read again either.
    QCOMPARE(dialog->field()->input()->text(), code);
    QCOMPARE(panel.count("GET", "/user/plan/fetch"), plansBefore);
}

void TestPlansScreen::giftRedeemedWhenUserRefreshFails()
{
    Rig rig;
    auto& panel = rig.panel();
    // Only the reading of the user fails; the card itself is accepted. The failure must not turn a
    // spent card into an error message, or the user would try the code again.
    panel.reply("GET", "/user/info", panel.fail(QStringLiteral("服务器错误"), 500));
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    int redeemed = 0;
    page->setOnRedeemed([&] { ++redeemed; });
    QVERIFY(listed(page));
    const int plansBefore = panel.count("GET", "/user/plan/fetch");
    RedeemGiftDialog* dialog = openGift(rig, page);
    QVERIFY(dialog);
    QPointer<RedeemGiftDialog> alive(dialog);
    QVERIFY(typeAndRedeem(dialog, QStringLiteral("GIFT-2024-OK")));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("兑换成功"));
    QVERIFY(!alive || !rig.overlays().isOpen(alive));
    QTRY_COMPARE(panel.count("GET", "/user/plan/fetch"), plansBefore + 1);
    // The account is told too, so its balance and plan are read again.
    QCOMPARE(redeemed, 1);
}

void TestPlansScreen::giftStaysOpenWhileRedeeming()
{
    Rig rig;
    auto& panel = rig.panel();
    // The answer is held back for 400 ms. The attempts to close the dialog below have to fall into
    // that time, while it is busy.
    panel.reply("POST", "/user/redeemgiftcard", PanelReply::json(200, Json {{"data", true}}).after(400));
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    RedeemGiftDialog* dialog = openGift(rig, page);
    QVERIFY(dialog);
    QPointer<RedeemGiftDialog> alive(dialog);
    QVERIFY(typeAndRedeem(dialog, QStringLiteral("GIFT-2024-OK")));
    QTRY_VERIFY(dialog->busy());
    // Cancel, Escape and the barrier all leave it open while the card may already be spent.
    QVERIFY(tap(dialog->findChild<TvTap*>("gift-cancel")));
    QTest::keyClick(dialog->field()->input(), Qt::Key_Escape);
    // The corner of the overlay lies outside the dialog, so the widget found there is the barrier.
    // If there is none, the click goes to the overlay itself.
    QWidget* barrier = rig.overlays().childAt(QPoint(3, 3));
    QTest::mouseClick(barrier ? barrier : &rig.overlays(), Qt::LeftButton, {}, QPoint(3, 3));
    QVERIFY(rig.overlays().isOpen(dialog));
    // A second press while the first is still running must send nothing; the count of one at the
    // end proves it.
    QVERIFY(tap(dialog->findChild<TvTap*>("gift-redeem")));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("兑换成功"));
    QVERIFY(!alive || !rig.overlays().isOpen(alive));
    QCOMPARE(panel.count("POST", "/user/redeemgiftcard"), 1);
}

// Over a 60 % black barrier it grows in with a slight overshoot while it fades in, 400 ms; its
// card is 340 wide with room around it for the breathing glow.
void TestPlansScreen::giftDialogLook()
{
    Rig rig;
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    RedeemGiftDialog* dialog = openGift(rig, page);
    QVERIFY(dialog);
    const OverlayOptions o = dialog->options();
    // The alpha of 153 out of 255 is 0.6, the 60 % of the barrier.
    QCOMPARE(o.barrier, QColor(0, 0, 0, 153));
    QCOMPARE(o.transition.duration, std::chrono::milliseconds(400));
    QCOMPARE(o.transition.curve.type(), QEasingCurve::OutBack);
    QVERIFY(o.transition.fade);
    QVERIFY(o.transition.scaleFrom < 1.0);
    // The width is only final after the layout has run, so it is waited for. It must exceed the
    // 340 of the card because the margins are part of the dialog.
    QTRY_VERIFY(dialog->width() > 340);
    // The margins are the room for the glow. Its reach is 20 + 6 = 26 px and its spread 3 − 5 = −2
    // px, which leaves the 24 px required below.
    const QMargins room = dialog->contentsMargins();
    QCOMPARE(dialog->width() - room.left() - room.right(), 340);
    // The glow reaches 20 + 10·0.6 px, less its spread of 5·0.6 − 5.
    QVERIFY(room.top() >= 24 && room.left() >= 24);
}

void TestPlansScreen::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestPlansScreen::gallery()
{
    QFETCH(QString, language);
    {
        Rig rig({}, language);
        auto* page = rig.show(new PlansScreen([](const Plan&) {}));
        QVERIFY(listed(page));
        // The page gets 1.2 s in all to come to rest before its picture is taken.
        for (int i = 0; i < 3; ++i)
            QTest::qWait(400);
        rig.shot("plans-list-" + language);
        RedeemGiftDialog* dialog = openGift(rig, page);
        QVERIFY(dialog);
        QTest::qWait(400);
        rig.shot("plans-gift-" + language);
        // The route is changed only now because it concerns the redeem request alone; the list and
        // the open dialog are already in their pictures.
        rig.panel().reply("POST", "/user/redeemgiftcard", PanelReply::json(200, Json {{"data", false}}));
        QVERIFY(typeAndRedeem(dialog, QStringLiteral("NOPE-0000")));
        QTRY_VERIFY(!dialog->message().isEmpty());
        rig.shot("plans-gift-invalid-" + language);
    }
    // A new rig replaces the one from the block above, with a dropped plan request set before its
    // page is shown, so the last picture is of the error.
    Rig rig({}, language);
    rig.panel().reply("GET", "/user/plan/fetch", PanelReply::close());
    auto* page = rig.show(new PlansScreen([](const Plan&) {}));
    QVERIFY(listed(page));
    rig.shot("plans-error-" + language);
}

// The moc output included after this line is needed because the Q_OBJECT class is declared in this
// .cpp and has no header.
QTEST_MAIN(TestPlansScreen)
#include "tst_plans_screen.moc"
