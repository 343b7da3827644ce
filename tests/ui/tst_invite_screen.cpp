// The invite page on the screen rig against the fake panel: the statistics and commission details
// in yuan, the status labels, the link base and its fallback, share and copy, generation, a failed
// load, and pictures in both languages.
#include "core/build_settings.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/loop_controller.h"
#include "ui/screens/invite/invite_controller.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/top_bar.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <limits>

using tst::PanelReply;

namespace {

using Rig = tst::LanguageRig;

const auto text = tst::labelText;

// Spins the event loop until the controller holds either an answer or a failure, so callers can
// read the labels straight afterwards without retrying. Both outcomes count as shown; a test that
// needs one in particular checks for it itself.
void shown(InviteScreen* page)
{
    QTRY_VERIFY(page->controller()->data().has_value() || page->controller()->failure().has_value());
}

} // namespace

// Each test builds its own rig, so routes replaced on the fake panel in one test do not reach the
// next. Routes have to be set before the page is shown when the first load is meant to see them.
class TestInviteScreen : public QObject {
    Q_OBJECT

private slots:
    void figuresInYuan();
    void figuresNoPanelCanMean();
    void messagesFallBack();
    void fewerStatistics();
    void statuses_data();
    void statuses();
    void linkBase_data();
    void linkBase();
    void shareWaitsForTheBase();
    void copyTheBareCode();
    void generate();
    void failedLoad();
    void answersOfTheWrongShape_data();
    void answersOfTheWrongShape();
    void breathingRunsOnTheSharedDriver();
    void followsTheLanguage();
    void gallery_data();
    void gallery();
};

void TestInviteScreen::figuresInYuan()
{
    // No route is replaced here, so the expected figures below are those of the fake panel's
    // default answers. Changing those defaults changes this test too.
    Rig rig;
    auto* page = rig.show(new InviteScreen);
    shown(page);
    QCOMPARE(page->findChild<TopBar*>()->title(), QStringLiteral("邀请管理"));
    // The panel sends fen: the account's 3000 reads as ¥30, as on the promotion centre.
    QCOMPARE(text(page, "invite-available"), QStringLiteral("¥30"));
    QCOMPARE(text(page, "invite-pending"), QStringLiteral("¥12"));
    QCOMPARE(text(page, "invite-total"), QStringLiteral("¥45"));
    QCOMPARE(text(page, "invite-registered"), QStringLiteral("3"));
    QCOMPARE(text(page, "invite-rate"), QStringLiteral("10%"));
    QCOMPARE(text(page, "invite-code-0"), QStringLiteral("Ab3dE1fG"));
    // v2board's details: the amount under "get_amount", no status: the row still has its label.
    QCOMPARE(text(page, "invite-amount-0"), QStringLiteral("+1.50元"));
    // A details row without a status takes the same label as a status number the page does not
    // know, such as 7 or -1 in the status table.
    QCOMPARE(text(page, "invite-status-0"), QStringLiteral("未知"));
}

void TestInviteScreen::figuresNoPanelCanMean()
{
    Rig rig;
    // Users below zero, commission below zero, past 2^53 fen and saturated, a rate of 250 %.
    rig.panel().on("GET", "/user/invite/fetch", [&rig](const tst::PanelRequest&) {
        // The order of "stat" is registered users, total, pending, rate, available. So -3 goes to
        // the users, 1e300 to the total, -100 to pending, 250 to the rate and the largest qint64
        // to the available commission.
        return rig.panel().ok(Json {{"codes", Json::array()},
            {"stat", Json::array({-3, 1e300, -100, 250, std::numeric_limits<qint64>::max()})}});
    });
    // The capture starts before the page exists, because the warning is written while the answer
    // to the first load is read.
    tst::LogCapture log;
    auto* page = rig.show(new InviteScreen);
    shown(page);
    // The keys follow the order of the "stat" list above. Each impossible figure gives a dash, not
    // a zero, which would read as a real balance.
    for (const char* key : {"invite-registered", "invite-total", "invite-pending", "invite-rate", "invite-available"})
        QCOMPARE(text(page, QString::fromLatin1(key)), QStringLiteral("—"));
    QVERIFY(log.contains(QStringLiteral("Commission rate out of range in the invite answer: 250")));
    rig.shot(QStringLiteral("invite-figures-no-panel-can-mean"));
}

void TestInviteScreen::messagesFallBack()
{
    Rig rig;
    rig.panel().on("GET", "/user/invite/fetch", [&rig](const tst::PanelRequest&) {
        return rig.panel().ok(Json {{"codes", Json::array()}, {"stat", Json::array()}});
    });
    // An empty history list, so that the text for no records is drawn as well as the one for no
    // codes.
    rig.panel().on("GET", "/user/invite/details", [](const tst::PanelRequest&) {
        return PanelReply::json(200, Json {{"data", Json::array()}});
    });
    // A window outside the program's scope has no message set.
    auto owned = std::make_unique<InviteScreen>();
    // The screen is shown on its own and not through the rig, which is what leaves it without
    // messages. The owning pointer is declared after the rig, so the page is destroyed before the
    // panel it talks to.
    InviteScreen* page = owned.get();
    page->show();
    shown(page);
    QCOMPARE(page->findChild<TopBar*>()->title(), QStringLiteral("Invite Management"));
    // The fallback is set text by text: this label falls back to Chinese, while the title and the
    // other labels checked here fall back to English.
    QCOMPARE(text(page, "invite-available-label"), QStringLiteral("可用佣金"));
    QCOMPARE(text(page, "invite-pending-label"), QStringLiteral("Pending"));
    QCOMPARE(text(page, "invite-no-codes"), QStringLiteral("No invite codes"));
    QCOMPARE(text(page, "invite-no-history"), QStringLiteral("No records"));
}

void TestInviteScreen::fewerStatistics()
{
    Rig rig;
    rig.panel().on("GET", "/user/invite/fetch", [&rig](const tst::PanelRequest&) {
        // Two figures where five are expected. The list is not read in part: registered stays 0
        // although the first entry is 3, and the total stays ¥0 although the second is 4500.
        return rig.panel().ok(Json {{"codes", Json::array()}, {"stat", Json::array({3, 4500})}});
    });
    auto* page = rig.show(new InviteScreen);
    shown(page);
    QCOMPARE(text(page, "invite-available"), QStringLiteral("¥0"));
    QCOMPARE(text(page, "invite-pending"), QStringLiteral("¥0"));
    QCOMPARE(text(page, "invite-total"), QStringLiteral("¥0"));
    QCOMPARE(text(page, "invite-registered"), QStringLiteral("0"));
    QCOMPARE(text(page, "invite-rate"), QStringLiteral("0%"));
    QCOMPARE(text(page, "invite-no-codes"), QStringLiteral("暂无邀请数据"));
}

void TestInviteScreen::statuses_data()
{
    // Each row gives the status and the commission in fen that the panel sends, then the label,
    // colour and amount the page must show. The LL suffix matters: the value streamed in must have
    // exactly the column's type, qint64.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<qint64>("commission");
    QTest::addColumn<QString>("amount");
    // 1999 fen divided by 100 is 19.99, and an amount that is not negative gets a plus sign.
    QTest::newRow("0") << 0 << "待确认" << QColor(Theme::warning) << 1999LL << "+19.99元";
    QTest::newRow("1") << 1 << "发放中" << QColor::fromRgba(0xFF64B5F6) << 1999LL << "+19.99元";
    QTest::newRow("2") << 2 << "有效" << QColor(Theme::success) << 1999LL << "+19.99元";
    // A commission taken back carries its own sign, once.
    QTest::newRow("3") << 3 << "无效" << QColor(Theme::error) << -150LL << "-1.50元";
    // Zero keeps the plus sign but loses its decimals: "+0元", not "+0.00元".
    QTest::newRow("7") << 7 << "未知" << QColor(Theme::muted) << 0LL << "+0元";
    QTest::newRow("-1") << -1 << "未知" << QColor(Theme::muted) << 1999LL << "+19.99元";
}

void TestInviteScreen::statuses()
{
    QFETCH(int, status);
    QFETCH(QString, label);
    QFETCH(QColor, colour);
    QFETCH(qint64, commission);
    QFETCH(QString, amount);
    Rig rig;
    // The handler takes its two values by copy and runs later, when the page asks for the details.
    rig.panel().on("GET", "/user/invite/details", [status, commission](const tst::PanelRequest&) {
        return PanelReply::json(200,
            Json {{"data",
                Json::array({Json {
                    {"commission_status", status}, {"commission_balance", commission}, {"created_at", 1700000000}}})}});
    });
    auto* page = rig.show(new InviteScreen);
    shown(page);
    auto* l = page->findChild<QLabel*>("invite-status-0");
    QVERIFY(l);
    QCOMPARE(l->text(), label);
    // The colour is read from the label's palette, so a page that coloured this label by other
    // means, such as a style sheet, would have to change this check as well.
    QCOMPARE(l->palette().color(QPalette::WindowText), colour);
    QCOMPARE(text(page, "invite-amount-0"), amount);
}

void TestInviteScreen::linkBase_data()
{
    QTest::addColumn<QString>("appUrl"); // "-": the config routes fail
    QTest::addColumn<QString>("link");
    // The code under test is "A+b": the plus must arrive as %2B, since many servers read a bare
    // plus in a query as a space.
    QTest::newRow("the app URL, one slash dropped") << "https://app.example/"
                                                    << "https://app.example/#/register?code=A%2Bb";
    QTest::newRow("a double slash keeps one") << "https://app.example//"
                                              << "https://app.example//#/register?code=A%2Bb";
    // The panel's origin is known only at run time, so the row holds a marker that the test
    // replaces before comparing.
    QTest::newRow("no app URL: the active origin") << ""
                                                   << "<origin>/#/register?code=A%2Bb";
}

void TestInviteScreen::linkBase()
{
    QFETCH(QString, appUrl);
    QFETCH(QString, link);
    Rig rig;
    auto& panel = rig.panel();
    // Both config routes give the same app URL, so the result does not depend on which of them the
    // controller uses.
    panel.reply("GET", "/guest/comm/config", panel.ok(Json {{"app_url", appUrl.toStdString()}}));
    panel.reply("GET", "/user/comm/config", panel.ok(Json {{"app_url", appUrl.toStdString()}}));
    auto* page = rig.show(new InviteScreen);
    // Until the base is known, links stand on the built-in one.
    if (!page->controller()->resolvedBase()) {
        // The built-in base goes through the same rule as the panel's: one trailing slash is
        // dropped before "/#/register" is added, which avoids a double slash in the link.
        QString fallback = buildsettings::inviteFallbackBase;
        if (fallback.endsWith(u'/'))
            fallback.chop(1);
        QCOMPARE(page->controller()->inviteShareUrl("A+b"), fallback + QStringLiteral("/#/register?code=A%2Bb"));
    }
    QTRY_VERIFY(page->controller()->resolvedBase().has_value());
    // Done only after the base has resolved. For the rows with an app URL there is no marker and
    // the replacement changes nothing.
    link.replace(QStringLiteral("<origin>"), panel.origin());
    QCOMPARE(page->controller()->inviteShareUrl("A+b"), link);
    shown(page);
}

void TestInviteScreen::shareWaitsForTheBase()
{
    Rig rig;
    auto& panel = rig.panel();
    // The panel's app URL comes slowly; the codes are there first.
    panel.reply("GET", "/guest/comm/config", panel.ok(Json {{"app_url", "https://share.example"}}).after(800));
    auto* page = rig.show(new InviteScreen);
    shown(page);
    // The button must exist while the base is still unknown. The next check proves that, so the
    // tap below really falls into the waiting time and the test cannot pass by chance on a base
    // that was already there.
    QTRY_VERIFY(page->findChild<QWidget*>("invite-share-0"));
    QVERIFY(!page->controller()->resolvedBase());
    // Emptied first, so the comparison below can only be met by text that this tap puts there.
    QGuiApplication::clipboard()->clear();
    tst::tap(page->findChild<QWidget*>("invite-share-0"));
    // The share action here is the clipboard.
    QTRY_COMPARE(QGuiApplication::clipboard()->text(),
        QStringLiteral("曜禾云加速 · 溪棠专版 https://share.example/#/register?code=Ab3dE1fG"));
    // A clipboard shows nothing by itself: the page says so.
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已复制"));
}

void TestInviteScreen::copyTheBareCode()
{
    Rig rig;
    auto* page = rig.show(new InviteScreen);
    shown(page);
    tst::tap(page->findChild<QWidget*>("invite-copy-0"));
    // Compared at once, with no retry: unlike sharing, copying the bare code waits for no answer
    // from the panel. Only the snack bar is given time.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Ab3dE1fG"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已复制到剪贴板"));
}

void TestInviteScreen::generate()
{
    Rig rig;
    auto& panel = rig.panel();
    auto* page = rig.show(new InviteScreen);
    shown(page);
    auto* button = page->findChild<TvTap*>("invite-generate");
    // Two taps in a row must lead to a single save request, which the count below confirms: the
    // second one is ignored while the first is at work.
    tst::tap(button);
    tst::tap(button);
    QTRY_VERIFY(page->findChild<QLabel*>("invite-code-1"));
    QCOMPARE(panel.count("GET", "/user/invite/save"), 1);
    // From here on the panel refuses, and its own message must reach both the snack bar, behind a
    // prefix, and the log.
    panel.reply("GET", "/user/invite/save", panel.fail(QStringLiteral("已达到创建数量上限")));
    tst::LogCapture log;
    // The button is looked up again, so the test does not rely on the old pointer outliving the
    // page's update after the first code was made.
    tst::tap(page->findChild<TvTap*>("invite-generate"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("生成失败: 已达到创建数量上限"));
    QCOMPARE(
        log.lines().filter(QStringLiteral("[Invite]")), QStringList {QStringLiteral("[Invite] 已达到创建数量上限")});
    // A refused generation leaves the list as it was: the second code is still on the page.
    QVERIFY(page->findChild<QLabel*>("invite-code-1"));
}

void TestInviteScreen::failedLoad()
{
    Rig rig;
    auto& panel = rig.panel();
    // Only the details route fails, while the codes and figures would load. One failed route is
    // enough to put the whole page in its failure state.
    panel.reply("GET", "/user/invite/details", PanelReply::json(500, Json {{"message", "服务维护中"}}));
    tst::LogCapture log;
    auto* page = rig.show(new InviteScreen);
    shown(page);
    QCOMPARE(text(page, "invite-failure"), QStringLiteral("加载邀请数据失败: 服务维护中"));
    QCOMPARE(log.lines().filter(QStringLiteral("[Invite]")), QStringList {QStringLiteral("[Invite] 服务维护中")});
    // The default answers return before the retry is tapped, so this second load can succeed. It
    // must then also clear the stored failure, or the page would hold both.
    panel.resetRoutes();
    tst::tap(page->findChild<QWidget*>("invite-retry"));
    QTRY_VERIFY(page->controller()->data().has_value());
    QVERIFY(!page->controller()->failure());
}

void TestInviteScreen::answersOfTheWrongShape_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("invite data a text") << "/user/invite/fetch" << QByteArray(R"({"data":"oops"})");
    QTest::newRow("invite data a list") << "/user/invite/fetch" << QByteArray(R"({"data":[1,2]})");
    QTest::newRow("invite data missing") << "/user/invite/fetch" << QByteArray(R"({"message":"ok"})");
    QTest::newRow("a web page") << "/user/invite/fetch" << QByteArray("<!doctype html><p>nginx</p>");
    // An object with neither key is refused, whereas an empty code list with an empty or short
    // "stat" list is accepted, as other tests here show.
    QTest::newRow("neither codes nor figures") << "/user/invite/fetch" << QByteArray(R"({"data":{}})");
    QTest::newRow("codes not a list") << "/user/invite/fetch" << QByteArray(R"({"data":{"codes":{"a":1}}})");
    QTest::newRow("codes of numbers") << "/user/invite/fetch" << QByteArray(R"({"data":{"codes":[1,2],"stat":[]}})");
}

void TestInviteScreen::answersOfTheWrongShape()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, answer);
    Rig rig;
    // Status 200 and a JSON content type for every row, even the web page, so the page can only
    // tell from the body that something is wrong.
    rig.panel().reply("GET", route, PanelReply::raw(200, answer, "application/json"));
    auto* page = rig.show(new InviteScreen);
    shown(page);
    rig.settle();
    // Never a blank page: the failure face, saying the answer was not understood.
    QLabel* failure = page->findChild<QLabel*>("invite-failure");
    QVERIFY(failure && failure->isVisible());
    QCOMPARE(failure->text(), QStringLiteral("加载邀请数据失败: 服务器返回的数据无法识别"));
    QVERIFY(page->findChild<QWidget*>("invite-retry")->isVisible());
    rig.shot(QStringLiteral("invite-wrong-shape-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
}

void TestInviteScreen::breathingRunsOnTheSharedDriver()
{
    Rig rig;
    // The driver is one instance shared by the program, so the test compares with the count found
    // at the start and does not expect zero.
    const int before = DecorativeLoops::instance().count();
    auto* page = rig.show(new InviteScreen);
    QVERIFY(DecorativeLoops::instance().isRegistered(page->breathing()));
    QCOMPARE(DecorativeLoops::instance().count(), before + 1);
    // Deleting the page must take its loop off the driver; a loop left behind would keep the count
    // one too high.
    delete page;
    QCOMPARE(DecorativeLoops::instance().count(), before);
}

// A new language reaches the open page: headers, labels, statuses and the generate button.
void TestInviteScreen::followsTheLanguage()
{
    Rig rig;
    auto* page = rig.show(new InviteScreen);
    shown(page);
    QCOMPARE(text(page, "invite-codes-header"), QStringLiteral("我的邀请码"));
    // The change is awaited while the page is open. The texts below must then change in the same
    // page object, without a new one being built.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    QTRY_COMPARE(text(page, "invite-codes-header"), QStringLiteral("My Invite Code"));
    QCOMPARE(text(page, "invite-history-header"), QStringLiteral("Invite History"));
    QCOMPARE(text(page, "invite-available-label"), QStringLiteral("Available Commission"));
    QCOMPARE(text(page, "invite-rate-label"), QStringLiteral("Commission"));
    QVERIFY(text(page, "invite-status-0") != QStringLiteral("待确认"));
    QVERIFY(!text(page, "invite-status-0").isEmpty());
}

void TestInviteScreen::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

void TestInviteScreen::gallery()
{
    QFETCH(QString, language);
    Rig rig({.size = QSize(720, 900)}, language);
    auto& panel = rig.panel();
    panel.on("GET", "/user/invite/details", [](const tst::PanelRequest&) {
        // One row for each of the statuses 0 to 3, a day (86400 seconds) apart, with different
        // amounts: 1500, 1750, 2000 and 2250 fen. The picture then shows every known label and
        // colour.
        Json list = Json::array();
        for (int s = 0; s < 4; ++s)
            list.push_back(Json {{"commission_status", s}, {"commission_balance", 1500 + 250 * s},
                {"created_at", 1700000000 + 86400 * s}});
        return PanelReply::json(200, Json {{"data", list}});
    });
    auto* page = rig.show(new InviteScreen);
    shown(page);
    // A second code is generated, so the picture has more than one code row; the wait below keeps
    // the shot from being taken too early.
    tst::tap(page->findChild<TvTap*>("invite-generate"));
    QTRY_VERIFY(page->findChild<QLabel*>("invite-code-1"));
    rig.shot("invite-screen-" + language);
}

QTEST_MAIN(TestInviteScreen)
#include "tst_invite_screen.moc"
