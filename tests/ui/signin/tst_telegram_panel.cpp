// The Telegram sign-in panel over the fake panel's bot sessions: what it draws in each state, its
// countdown, which button leads, opening the messenger, and the approval.
#include "l10n/locale_controller.h"
#include "panel/api_config.h"
#include "support/screen_rig.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/signin/telegram_login_panel.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/styled_label.h"
#include "unit/panel/manual_timers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include <qrencode.h>

namespace {

// Address of the bot session the tests expect. Only the pending-session test scripts it into the
// create answer; the opening test compares against it without scripting one, so the rig's default
// session has to carry the same bot name and start token.
const QString botUrl = QStringLiteral("https://t.me/QuorviLoginBot?start=login_tgsess_8f1e2d3c4b5a69788796");

// Searches the whole tree below w by object name and type. A miss ends the process through qFatal,
// so callers use the result without a null check; QVERIFY can't be used here, as it returns
// without a value.
template <class T>
T* child(QWidget* w, const char* key)
{
    auto* found = w->findChild<T*>(QString::fromLatin1(key));
    if (!found)
        qFatal("no %s", key);
    return found;
}

// Looks the label up again on each call, so a QTRY_ macro around it sees text that changes while
// the event loop runs.
QString hint(TelegramLoginPanel* p)
{
    return child<StyledLabel>(p, "tg-login-hint")->text();
}

} // namespace

// Holds no fields: each slot that shows a panel builds its own rig and sets the language itself,
// so no slot depends on what another left behind.
class TestTelegramPanel : public QObject {
    Q_OBJECT

private slots:
    void countdownText_data();
    void countdownText();
    void pendingSessionShowsTheBotLink();
    void endedSessionsLeadWithRefresh_data();
    void endedSessionsLeadWithRefresh();
    void openTriesTheAppLinkThenHttps_data();
    void openTriesTheAppLinkThenHttps();
    void approvalRunsTheHandler();
    void resumePollsAtOnce();
};

void TestTelegramPanel::countdownText_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    // Minutes and seconds both take two digits: 65 is 1 * 60 + 5, hence 01:05. 3599 is 59 * 60 +
    // 59, the largest value that needs no hours.
    QTest::newRow("five minutes") << 300 << "05:00";
    QTest::newRow("65 s") << 65 << "01:05";
    QTest::newRow("9 s") << 9 << "00:09";
    QTest::newRow("none left") << 0 << "00:00";
    QTest::newRow("just under an hour") << 3599 << "59:59";
}

void TestTelegramPanel::countdownText()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(TelegramLoginPanel::countdownText(seconds), text);
}

void TestTelegramPanel::pendingSessionShowsTheBotLink()
{
    tst::ScreenRig rig({.signedIn = false});
    // Set before the panel is built, because the texts compared below are the Chinese ones.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::ClockOverride clock;
    // Takes the clock, so it has to be declared after it. The panel gets its timers from this
    // object's factory, and its countdown then moves only when the test calls advance.
    tst::ManualTimers timers(clock);
    // The session's answer waits until the loading state has been looked at.
    rig.panel().script("POST", "/guest/miniapp/tg/auth/create",
        {rig.panel()
                .ok(Json {{"token", "tgsess_8f1e2d3c4b5a69788796"}, {"bot_username", "QuorviLoginBot"},
                    {"bot_url", botUrl.toStdString()}, {"expires_in", 65}})
                .after(200)});
    auto* panel = rig.show(new TelegramLoginPanel(
        TgLoginPlatform::windows, [] {}, timers.factory()));
    auto* open = child<ActionButton>(panel, "tg-login-open");
    auto* refresh = child<ActionButton>(panel, "tg-login-refresh");
    auto* qr = child<QrCodeView>(panel, "tg-login-qr");

    // These four checks don't wait with QTRY_: they have to see the panel while the create answer
    // is still held back.
    QCOMPARE(hint(panel), QStringLiteral("正在获取 Telegram 登录链接…"));
    QVERIFY(!open->hasAction());
    QVERIFY(!refresh->hasAction());
    QVERIFY(!qr->hasCode());

    QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
    QCOMPARE(qr->text(), botUrl);
    const QByteArray utf8 = botUrl.toUtf8();
    // Encodes the same bytes with libqrencode as a reference. Version 0 lets the library pick the
    // smallest size that fits; the correction level has to match the view's, or size and pattern
    // would differ.
    QRcode* code = QRcode_encodeData(
        int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
    QVERIFY(code);
    // Compared before the loop, which takes its bounds from the reference code and asks the view
    // for those same coordinates.
    QCOMPARE(qr->moduleCount(), code->width);
    // Mismatches are counted rather than checked one by one, because a failing QCOMPARE returns at
    // once and would skip QRcode_free.
    int differ = 0;
    // Modules lie row after row: in a code 33 wide, x = 2, y = 1 is data[35]. Only the lowest bit
    // of each byte is the colour, the others describe the module's role, hence the mask.
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            differ += qr->isDark(x, y) != bool(code->data[y * code->width + x] & 1);
    QRcode_free(code);
    QCOMPARE(differ, 0);

    QCOMPARE(hint(panel),
        QStringLiteral("用手机 Telegram 扫描二维码，或点击「打开 Telegram 授权」，在机器人中点击确认登录"));
    auto* countdown = child<StyledLabel>(panel, "tg-login-countdown");
    QVERIFY(countdown->isVisible());
    // The answer's expires_in of 65 shows in full, since the manual clock has not moved yet.
    QCOMPARE(countdown->text(), QStringLiteral("01:05 后过期"));
    QCOMPARE(open->kind(), ActionButton::Kind::primary);
    QCOMPARE(refresh->kind(), ActionButton::Kind::secondary);
    QVERIFY(open->hasAction() && refresh->hasAction());

    // Five seconds off 65 leave 60, which also crosses from 01:05 to a full minute.
    timers.advance(5000);
    QCOMPARE(countdown->text(), QStringLiteral("01:00 后过期"));
}

void TestTelegramPanel::endedSessionsLeadWithRefresh_data()
{
    // Method and path in one string, split at the space by the test. The path also decides whether
    // the test has to poll before the session ends.
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("hint");

    QTest::newRow("create refused with a message")
        << "POST /guest/miniapp/tg/auth/create" << 500 << QByteArray(R"({"message":"Telegram 登录未开启"})")
        << "Telegram 登录未开启";
    // A connection dropped without an answer (status 0).
    QTest::newRow("create fails without a message")
        << "POST /guest/miniapp/tg/auth/create" << 0 << QByteArray() << "获取 Telegram 登录链接失败，请检查网络后刷新";
    // Here the request itself succeeds with 200; it is the status in the body that ends the
    // session.
    QTest::newRow("expired") << "GET /guest/miniapp/tg/auth/poll" << 200
                             << QByteArray(R"({"data":{"status":"expired"}})") << "登录链接已过期，请刷新";
    QTest::newRow("rejected") << "GET /guest/miniapp/tg/auth/poll" << 200
                              << QByteArray(R"({"data":{"status":"rejected"}})") << "已在 Telegram 中取消本次登录";
}

void TestTelegramPanel::endedSessionsLeadWithRefresh()
{
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, hint);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::ClockOverride clock;
    tst::ManualTimers timers(clock);
    const QStringList parts = route.split(u' ');
    // Every answer of the route, whichever request (a timer's, a resume's, this test's) takes it.
    rig.panel().reply(parts[0], parts[1],
        status == 0 ? tst::PanelReply::close() : tst::PanelReply::raw(status, answer, "application/json"));
    auto* panel = rig.show(new TelegramLoginPanel(
        TgLoginPlatform::windows, [] {}, timers.factory()));
    // The poll rows leave the create route alone, so a session has to be pending first. The poll
    // is then made by hand, because nothing advances the manual timers.
    if (parts[1].endsWith(u"poll")) {
        QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
        tst::await(panel->controller()->pollOnce());
    }
    // The fetched column hides the helper of the same name, hence the leading colons. The create
    // rows have waited for nothing so far, so this line also waits for their answer.
    QTRY_COMPARE(::hint(panel), hint);
    auto* open = child<ActionButton>(panel, "tg-login-open");
    auto* refresh = child<ActionButton>(panel, "tg-login-refresh");
    QCOMPARE(refresh->kind(), ActionButton::Kind::primary);
    QCOMPARE(open->kind(), ActionButton::Kind::secondary);
    // With no live session there is no link to open, so the button gives up its action as well as
    // its leading look.
    QVERIFY(!open->hasAction());
    QVERIFY(refresh->hasAction());
    QVERIFY(!child<QrCodeView>(panel, "tg-login-qr")->hasCode());
    QVERIFY(!child<StyledLabel>(panel, "tg-login-countdown")->isVisible());

    // Refresh starts a new session.
    rig.panel().resetRoutes();
    // The panel has already asked for a session once, so the check below is relative: exactly one
    // more create request per activation.
    const int before = rig.panel().count("POST", "/guest/miniapp/tg/auth/create");
    refresh->activate();
    QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
    QCOMPARE(rig.panel().count("POST", "/guest/miniapp/tg/auth/create"), before + 1);
    QCOMPARE(child<ActionButton>(panel, "tg-login-open")->kind(), ActionButton::Kind::primary);
}

void TestTelegramPanel::openTriesTheAppLinkThenHttps_data()
{
    QTest::addColumn<QStringList>("refused");
    QTest::addColumn<QString>("opened"); // the last address handed to the system
    QTest::addColumn<bool>("openError");
    // The app link is built from the bot's web address: the path QuorviLoginBot becomes domain,
    // and the start parameter is carried over unchanged.
    QTest::newRow("app link opens") << QStringList()
                                    << "tg://resolve?domain=QuorviLoginBot&start=login_tgsess_8f1e2d3c4b5a69788796"
                                    << false;
    QTest::newRow("no app for tg: the https link") << QStringList {"tg"} << botUrl << false;
    // The empty address is not compared in this row; the test checks that nothing was launched
    // instead.
    QTest::newRow("nothing opens") << QStringList {"tg", "https"} << "" << true;
}

void TestTelegramPanel::openTriesTheAppLinkThenHttps()
{
    QFETCH(QStringList, refused);
    QFETCH(QString, opened);
    QFETCH(bool, openError);
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    for (const QString& s : refused)
        rig.urlLauncher().refuseScheme(s);
    // No timer factory is passed, as nothing in this test depends on the passing of time.
    auto* panel = rig.show(new TelegramLoginPanel(TgLoginPlatform::windows, [] {}));
    QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
    child<ActionButton>(panel, "tg-login-open")->activate();
    auto* line = child<StyledLabel>(panel, "tg-login-open-error");
    if (openError) {
        QTRY_VERIFY(line->isVisible());
        QCOMPARE(line->text(), QStringLiteral("无法打开 Telegram，请用手机 Telegram 扫描二维码"));
        // Both schemes were tried and refused, yet the list is empty: a refused address is not
        // recorded. That is why last() in the other branch names the link that really opened.
        QVERIFY(rig.urlLauncher().launched().isEmpty());
        // The bot's web address is offered to copy.
        QCOMPARE(rig.snackBars().currentActionLabel(), QStringLiteral("复制链接"));
        // Emptied first, so the address found afterwards can only come from the snack bar's
        // action.
        QGuiApplication::clipboard()->clear();
        QVERIFY(rig.snackBars().triggerAction());
        QCOMPARE(QGuiApplication::clipboard()->text(), botUrl);
    } else {
        QTRY_VERIFY(!rig.urlLauncher().launched().isEmpty());
        QCOMPARE(rig.urlLauncher().launched().last().toString(), opened);
        // Lets pending work finish before looking for an error, so that one arriving late would
        // still be caught.
        rig.settle();
        QVERIFY(!line->isVisible());
        QVERIFY(!panel->openError());
    }
}

void TestTelegramPanel::approvalRunsTheHandler()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::ClockOverride clock;
    tst::ManualTimers timers(clock);
    // Whichever poll asks (this test's, or one on the window coming to the foreground) hears the same.
    rig.panel().reply("GET", "/guest/miniapp/tg/auth/poll", rig.panel().ok(Json {{"status", "pending"}}));
    int signedIn = 0;
    auto* panel = rig.show(new TelegramLoginPanel(
        TgLoginPlatform::windows, [&] { ++signedIn; }, timers.factory()));
    QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
    // An undecided answer must leave the session pending and the handler uncalled; only then is
    // the route's reply replaced by the approval.
    tst::await(panel->controller()->pollOnce());
    QCOMPARE(panel->controller()->state(), TgLoginState::pending);
    QCOMPARE(signedIn, 0);
    rig.panel().reply("GET", "/guest/miniapp/tg/auth/poll",
        rig.panel().ok(Json {{"status", "approved"}, {"token", "tg-token"}, {"auth_data", "Bearer tg-auth"}}));
    tst::await(panel->controller()->pollOnce());
    // Waits for the handler, which may run after the poll itself is done.
    QTRY_COMPARE(signedIn, 1);
    QCOMPARE(hint(panel), QStringLiteral("授权成功，正在登录…"));
    // Read through fresh ApiConfig objects, so the credentials must have been stored outside the
    // panel. The Bearer prefix is kept as the answer gave it.
    QCOMPARE(tst::await(ApiConfig().getToken()), std::optional<QString>(QStringLiteral("tg-token")));
    QCOMPARE(tst::await(ApiConfig().getAuthData()), std::optional<QString>(QStringLiteral("Bearer tg-auth")));
}

void TestTelegramPanel::resumePollsAtOnce()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::ClockOverride clock;
    tst::ManualTimers timers(clock);
    auto* panel = rig.show(new TelegramLoginPanel(
        TgLoginPlatform::windows, [] {}, timers.factory()));
    QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
    // Lets requests started by showing the window finish before the polls are counted.
    rig.settle();
    // No timer runs here; only coming back to the foreground polls.
    const int before = rig.panel().count("GET", "/guest/miniapp/tg/auth/poll");
    // Emits the application's own signal in place of a real switch of windows. The check asks for
    // more polls, not exactly one, since the window system may report an activation too.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_VERIFY(rig.panel().count("GET", "/guest/miniapp/tg/auth/poll") > before);
}

QTEST_MAIN(TestTelegramPanel)
#include "tst_telegram_panel.moc"
