// The path a person takes from the start of the program: the splash while the stored sign-in is
// checked, the sign-in screen in each of its ways in, the shell, and signing out again; on the
// screen rig against the fake panel.
#include "core/async.h"
#include "l10n/locale_controller.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "main/signed_in_shell.h"
#include "panel/api_config.h"
#include "panel/user_data_service.h"
#include "platform/preferences.h"
#include "routing/routing_sync_service.h"
#include "support/fake_routing_lists.h"
#include "support/screen_rig.h"
#include "support/stuck_secure_store.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/signin/auth_gate.h"
#include "ui/screens/signin/auth_screen.h"
#include "ui/screens/signin/telegram_login_panel.h"
#include "ui/screens/splash/splash_v15.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"

#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;
using Page = AuthGate::Page;

namespace {
// These runs are about the gate: a bare page takes the main shell's place. The runs that sign out
// do it in the program's own shell, from its account tab.
QWidget* standIn(std::function<void()>)
{
    // The callback handed in is dropped, so nothing on this page can call it. Runs that sign out
    // need createSignedInShell instead.
    return new QWidget;
}

void signOutFromTheAccountTab(AuthGate* gate)
{
    auto* shell = qobject_cast<RootShell*>(gate->currentPage());
    QVERIFY(shell);
    QTRY_VERIFY(!shell->controller().initializing());
    shell->switchTab(ShellTab::account);
    AccountScreen* account = nullptr;
    // The tab's screen may not exist yet when switchTab returns, so the lookup is repeated until
    // it finds one.
    QTRY_VERIFY((account = shell->findChild<AccountScreen*>()));
    // Waits until the account data is in and no load is running, so the tab's own request for the
    // user is over before the click. The caller counts those requests afterwards.
    QTRY_VERIFY(account->controller()->data() && !account->controller()->loading());
    QWidget* logout = account->findChild<QWidget*>(QStringLiteral("account-logout"));
    QVERIFY(logout);
    QTest::mouseClick(logout, Qt::LeftButton);
}
} // namespace

namespace {

// The gate's minimum-splash waits, recorded instead of waited for.
struct Waits {
    QList<std::chrono::milliseconds> asked;
    // The returned function holds the address of this object, so the Waits must outlive every gate
    // that was given it.
    async::Wait wait()
    {
        // Notes the length asked for and hands back a zero delay: a wait of 2500 ms is recorded as
        // 2500 but costs the run no time.
        return [this](std::chrono::milliseconds ms) {
            asked << ms;
            return async::delay(std::chrono::milliseconds(0));
        };
    }
};

// Finds a descendant at any depth by type and object name. QVERIFY returns without a value and so
// does not fit a function that returns a pointer; a missing widget ends the whole program through
// qFatal instead.
template <class T>
T* child(QWidget* w, const QString& key)
{
    auto* found = w->findChild<T*>(key);
    if (!found)
        qFatal("no %s", qPrintable(key));
    return found;
}

// Goes through key events, as a person's typing does, rather than setting the text. The selection
// makes the first key replace what was there; with an empty text no key is sent and the old
// content stays.
void type(QWidget* page, const QString& key, const QString& text)
{
    QLineEdit* input = child<TvField>(page, key)->input();
    input->selectAll();
    QTest::keyClicks(input, text);
}

// Reads the store's entries directly, not through ApiConfig, so it shows what was really written.
// A missing key gives an empty string, the same as an empty token.
QString token(tst::ScreenRig& rig)
{
    return rig.session().secureStore().entries().value(QString::fromLatin1(ApiConfig::tokenKey));
}

QString statusLine(AuthGate* gate)
{
    return child<StyledLabel>(gate->currentPage(), QStringLiteral("login-status"))->text();
}

} // namespace

class TestSignInPath : public QObject {
    Q_OBJECT

private slots:
    void init();
    void passwordSignInThenSignOut();
    void startWithAStoredSignIn_data();
    void startWithAStoredSignIn();
    void theSplashWaitsOnlyForWhatIsLeft_data();
    void theSplashWaitsOnlyForWhatIsLeft();
    void failedPreloadStillOpensTheShell();
    void resetAndAnswersWithoutAToken();
    void emailCodeSignIn();
    void telegramSignIn();
    void aStoreThatCannotKeepTheSignIn_data();
    void aStoreThatCannotKeepTheSignIn();
    void signOutForgetsTheLastNode();

private:
    // A member, because the gates' wait functions keep its address. init() assigns into it, so
    // that address stays the same from test to test.
    Waits waits_;
};

void TestSignInPath::init()
{
    // Qt Test calls init() before each test function and each data row, so the lists compared
    // below hold the waits of one run only.
    waits_ = {};
}

// Runs the whole circle in the program's own shell: splash, password sign-in, account tab,
// sign-out, and the sign-in screen again.
void TestSignInPath::passwordSignInThenSignOut()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    // The clock is overridden and not moved in this run, so the check seems to take no time and
    // the gate asks for the full 2500 ms of splash.
    tst::ClockOverride clock;
    auto* gate = new AuthGate({.wait = waits_.wait(), .shell = createSignedInShell});
    // Checked before the gate is shown and before any event is handled: the splash has to be there
    // from construction on.
    QCOMPARE(gate->page(), Page::splash);
    QVERIFY(qobject_cast<SplashV15*>(gate->currentPage()));
    rig.show(gate);

    QTRY_COMPARE(gate->page(), Page::signIn);
    // With nothing stored there is nothing to check, so the panel must not have been asked for the
    // user.
    QCOMPARE(rig.panel().count("GET", "/user/info"), 0);
    QCOMPARE(waits_.asked, QList<std::chrono::milliseconds> {2500ms});

    QWidget* screen = gate->currentPage();
    // The blanks around the address are part of the case: the request checked below has to carry
    // it without them.
    type(screen, "login-identifier-field", "  user@example.com ");
    type(screen, "login-password-field", "password123");
    child<ActionButton>(screen, "login-submit")->activate();
    QTRY_COMPARE(gate->page(), Page::shell);
    const tst::PanelRequest sent = rig.panel().requestsTo("/guest/miniapp/account/login").front();
    QCOMPARE(sent.text("identifier"), QStringLiteral("user@example.com"));
    QCOMPARE(sent.text("password"), QStringLiteral("password123"));
    QCOMPARE(token(rig), rig.panel().account.token);
    // Waited for rather than compared at once, as the routing sync may start after the page has
    // already changed.
    QTRY_VERIFY(RoutingSyncService::instance().isStarted());

    // The account tab asks for the user; signing out must not ask again.
    rig.snackBars().showMessage(QStringLiteral("已复制"));
    // Puts a message on screen so that the check after sign-out has something to find gone.
    QVERIFY(rig.snackBars().isShowing());
    signOutFromTheAccountTab(gate);
    // Read after the click but before the wait for the page, so it includes what the account tab
    // asked and leaves out anything the sign-out might ask while the wait runs.
    const int asked = rig.panel().count("GET", "/user/info");
    QTRY_COMPARE(gate->page(), Page::signIn);
    QVERIFY(!RoutingSyncService::instance().isStarted());
    QVERIFY(!rig.snackBars().isShowing());
    QVERIFY(token(rig).isEmpty());
    // The check ran once: no second splash, no second question to the panel.
    QCOMPARE(waits_.asked.size(), 1);
    QCOMPARE(rig.panel().count("GET", "/user/info"), asked);
}

// Pairs each kind of panel answer with the page it leads to, whether the stored sign-in survives,
// and the text on the sign-in screen.
void TestSignInPath::startWithAStoredSignIn_data()
{
    QTest::addColumn<QString>("answer"); // ok, refused, unauthorised, closed, timeout
    QTest::addColumn<bool>("tokenOnly");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("status");

    QTest::newRow("answered") << "ok" << false << int(Page::shell) << true << "";
    QTest::newRow("only auth data stored, still asked") << "ok" << true << int(Page::shell) << true << "";
    // A refusal, as 403 or 401, is an answer about the sign-in itself: it is forgotten, and the
    // sign-in screen opens with an empty status line.
    QTest::newRow("refused 403") << "refused" << false << int(Page::signIn) << false << "";
    QTest::newRow("refused 401") << "unauthorised" << false << int(Page::signIn) << false << "";
    // From here on the panel has not refused the sign-in, it only could not be asked properly. The
    // entry stays in the store and the status line tells the reason.
    QTest::newRow("connection closed") << "closed" << false << int(Page::signIn) << true
                                       << "网络连接失败，请检查网络后重试";
    QTest::newRow("no answer in time") << "timeout" << false << int(Page::signIn) << true << "请求超时，请稍后重试";
    // The status expected here is the message from the scripted 500 body, not a text of the
    // program's own.
    QTest::newRow("panel error 500") << "error" << false << int(Page::signIn) << true << "服务器开小差了";
}

void TestSignInPath::startWithAStoredSignIn()
{
    QFETCH(QString, answer);
    QFETCH(bool, tokenOnly);
    QFETCH(int, page);
    QFETCH(bool, kept);
    QFETCH(QString, status);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    // The fake account and the store get the same value, so the panel recognises what the gate
    // sends. Where isXboard() holds there is no auth data.
    const QString authData = rig.panel().isXboard() ? QString() : QStringLiteral("Bearer stored-auth");
    rig.panel().account.authData = authData;
    // With this flag set it is the token that is left empty and the auth data that is stored; the
    // gate must still ask the panel instead of treating the person as signed out.
    if (tokenOnly)
        rig.session().storeSignIn(QString(), authData);
    else
        rig.session().storeSignIn(rig.panel().account.token, authData);
    const QString route = QStringLiteral("/user/info");
    // Scripted replies are used up one per request. Repeating them keeps a second attempt from
    // getting the panel's normal answer, which would end in the shell. The 500 is scripted once,
    // so that row relies on no further attempt being made.
    if (answer == u"refused")
        rig.panel().script("GET", route, QList<tst::PanelReply>(2, rig.panel().unauthenticated()));
    else if (answer == u"unauthorised")
        rig.panel().script("GET", route,
            QList<tst::PanelReply>(2, tst::PanelReply::json(401, Json {{"message", "Unauthenticated."}})));
    else if (answer == u"closed")
        rig.panel().script("GET", route, QList<tst::PanelReply>(6, tst::PanelReply::close()));
    else if (answer == u"timeout")
        rig.panel().script("GET", route, QList<tst::PanelReply>(6, tst::PanelReply::hang()));
    else if (answer == u"error")
        rig.panel().script("GET", route, {tst::PanelReply::json(500, Json {{"message", "服务器开小差了"}})});

    // A short attempt limit only where the answer never comes; a loaded machine may be slow otherwise.
    const auto limit = answer == u"timeout" ? 300ms : 10000ms;
    // In the timeout row six attempts of 300 ms come to 1.8 s, pauses between them aside, which
    // leaves plenty of room in the 15 s allowed below.
    auto* gate = rig.show(new AuthGate({.api = rig.session().api(limit), .wait = waits_.wait(), .shell = standIn}));
    // Waits for the end of the check and not for a page, since the page differs by row and a wrong
    // one should show up as a plain mismatch.
    QTRY_VERIFY_WITH_TIMEOUT(!gate->checking(), 15000);
    QCOMPARE(int(gate->page()), page);
    // At least one, not exactly one: the number of attempts depends on how the row's answer fails.
    QVERIFY(rig.panel().count("GET", route) >= 1);
    // Looks at the store as a whole: any entry left counts as kept, and a forgotten sign-in must
    // leave none.
    QCOMPARE(!rig.session().secureStore().entries().isEmpty(), kept);
    if (gate->page() == Page::signIn)
        QCOMPARE(statusLine(gate), status);
}

void TestSignInPath::theSplashWaitsOnlyForWhatIsLeft_data()
{
    QTest::addColumn<int>("answerMs"); // of the clock, after the gate was made
    QTest::addColumn<QList<std::chrono::milliseconds>>("asked");
    // 4000 ms is past the 2500 ms minimum, so nothing is left: the wait is not asked for at all,
    // not even with a length of zero.
    QTest::newRow("a slow check is not made longer") << 4000 << QList<std::chrono::milliseconds> {};
    // 2500 ms less the 300 ms the check took leaves 2200 ms.
    QTest::newRow("a quick check waits for the rest of the splash") << 300 << QList<std::chrono::milliseconds> {2200ms};
}

void TestSignInPath::theSplashWaitsOnlyForWhatIsLeft()
{
    QFETCH(int, answerMs);
    QFETCH(QList<std::chrono::milliseconds>, asked);
    // The rig's default comes with a sign-in stored, so the gate gets to the shell with nothing
    // typed.
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    // Has to be in place before the gate is made, as the splash time is counted from then.
    tst::ClockOverride clock;
    // Moves the clock from inside the panel's answer, so the check appears to last answerMs while
    // hardly any real time passes.
    rig.panel().on("GET", "/user/info", [&](const tst::PanelRequest&) {
        clock.advance(answerMs);
        return rig.panel().ok(Json {{"email", "user@example.com"}});
    });
    auto* gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = standIn}));
    QTRY_COMPARE(gate->page(), Page::shell);
    QCOMPARE(waits_.asked, asked);
}

// A notice request that fails with 500 breaks the preload, yet the person must still get in.
void TestSignInPath::failedPreloadStillOpensTheShell()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    tst::LogCapture log;
    rig.panel().reply("GET", "/user/notice/fetch", tst::PanelReply::json(500, Json {{"message", "notices down"}}));
    auto* gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = standIn}));
    QTRY_COMPARE(gate->page(), Page::shell);
    // Read as soon as the shell is up, with no wait, so the gate must log the outcome of the
    // preload before it changes the page. Only the prefix is matched; the rest is the error's
    // text.
    QVERIFY(log.contains(QStringLiteral("[AuthGate] Preload failed: ")));
    QVERIFY(!log.contains(QStringLiteral("Data preloaded successfully")));
}

void TestSignInPath::resetAndAnswersWithoutAToken()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    auto* gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = standIn}));
    QTRY_COMPARE(gate->page(), Page::signIn);
    auto* screen = qobject_cast<AuthScreen*>(gate->currentPage());
    child<TextButton>(screen, "login-forgot-password")->activate();
    QTRY_COMPARE(screen->controller().mode(), AuthMode::reset);
    type(screen, "login-identifier-field", "user@example.com");
    type(screen, "login-verify-code-field", "246810");
    type(screen, "login-new-password-field", "brand-new-pass");
    child<ActionButton>(screen, "login-submit")->activate();
    // The screen goes back to login mode by itself once the reset is done. It is the same
    // AuthScreen object, so the pointer taken above stays good.
    QTRY_COMPARE(screen->controller().mode(), AuthMode::login);
    QCOMPARE(rig.panel().count("POST", "/passport/auth/forget"), 1);
    QCOMPARE(gate->page(), Page::signIn);
    QCOMPARE(statusLine(gate), QStringLiteral("密码已重置，请使用新密码登录"));
    // The address typed for the reset is carried over to the login form, which is why only the
    // password is typed further down.
    QCOMPARE(child<TvField>(screen, "login-identifier-field")->input()->text(), QStringLiteral("user@example.com"));
    // Finding the field is not enough, since a field can exist while hidden; it has to be visible
    // in this mode.
    QVERIFY(child<TvField>(screen, "login-password-field")->isVisible());

    // A sign-in whose answer carries no token.
    rig.panel().script("POST", "/guest/miniapp/account/login", {rig.panel().ok(Json {{"is_admin", 0}})});
    type(screen, "login-password-field", "brand-new-pass");
    child<ActionButton>(screen, "login-submit")->activate();
    // The line still holds the reset message when the button is pressed, so this text can only
    // come from the new attempt.
    QTRY_COMPARE(statusLine(gate), QStringLiteral("登录失败，请重试"));
    // Gives a late change of page the chance to happen; without it the next check could pass
    // simply by being early.
    rig.settle();
    QCOMPARE(gate->page(), Page::signIn);
    QVERIFY(rig.session().secureStore().entries().isEmpty());
}

void TestSignInPath::emailCodeSignIn()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    auto* gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = standIn}));
    QTRY_COMPARE(gate->page(), Page::signIn);
    auto* screen = qobject_cast<AuthScreen*>(gate->currentPage());
    // The code tab has its own way of signing in but the same identifier field key as the password
    // tab.
    child<TvTap>(screen, "login-tab-code")->activate();
    type(screen, "login-identifier-field", "user@example.com");

    // Too many requests, said in English: the screen's own text, and no countdown.
    rig.panel().script(
        "POST", "/guest/miniapp/email/send", {tst::PanelReply::json(429, Json {{"message", "Too Many Attempts."}})});
    // The button itself stays while the child inside it changes: "send" when it can be pressed,
    // "count_60", "count_59" and so on during the countdown.
    auto* send = child<TvTap>(screen, "login-send-code");
    send->activate();
    QTRY_COMPARE(statusLine(gate), QStringLiteral("请求过于频繁，请稍后再试"));
    QVERIFY(send->findChild<QWidget*>("send"));

    // The one scripted 429 is used up, so this press gets the panel's normal answer and the
    // countdown begins.
    send->activate();
    QTRY_VERIFY(send->findChild<QWidget*>("count_60"));
    QCOMPARE(statusLine(gate), QStringLiteral("验证码已发送，5 分钟内有效"));
    // One request refused with 429 and one accepted make two.
    QCOMPARE(rig.panel().count("POST", "/guest/miniapp/email/send"), 2);
    // During the countdown the button has no action, so another press cannot send a further code.
    QVERIFY(!send->hasAction());
    // A real second has to pass here, as the clock is not overridden in this run.
    QTRY_VERIFY(send->findChild<QWidget*>("count_59"));

    type(screen, "login-code-field", "123456");
    child<ActionButton>(screen, "login-submit")->activate();
    QTRY_COMPARE(gate->page(), Page::shell);
    QCOMPARE(rig.panel().count("POST", "/guest/miniapp/email/login"), 1);
    QCOMPARE(token(rig), rig.panel().account.token);
}

void TestSignInPath::telegramSignIn()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    auto* gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = standIn}));
    QTRY_COMPARE(gate->page(), Page::signIn);
    auto* screen = qobject_cast<AuthScreen*>(gate->currentPage());
    // Set before the tab is opened, so that no poll can meet a different answer and finish the
    // sign-in early.
    rig.panel().reply("GET", "/guest/miniapp/tg/auth/poll", rig.panel().ok(Json {{"status", "pending"}}));
    child<TvTap>(screen, "login-tab-telegram")->activate();
    auto* panel = child<TelegramLoginPanel>(screen, "tg-login-windows");
    QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
    QCOMPARE(panel->findChild<QrCodeView*>("tg-login-qr")->text(),
        QStringLiteral("https://t.me/QuorviLoginBot?start=login_tgsess_8f1e2d3c4b5a69788796"));
    // Polls by hand instead of waiting for the panel's own next poll. A pending answer must leave
    // the person on the sign-in screen.
    tst::await(panel->controller()->pollOnce());
    QCOMPARE(gate->page(), Page::signIn);
    rig.panel().reply(
        "GET", "/guest/miniapp/tg/auth/poll", rig.panel().ok(Json {{"status", "approved"}, {"token", "tg-token"}}));
    tst::await(panel->controller()->pollOnce());
    QTRY_COMPARE(gate->page(), Page::shell);
    // The token stored is the one from the approved poll, not the fake account's usual token.
    QCOMPARE(token(rig), QStringLiteral("tg-token"));
}

// Crosses the two ways a store can let the program down with two ways of signing in, because each
// way shows the warning in a different label.
void TestSignInPath::aStoreThatCannotKeepTheSignIn_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("telegram");
    QTest::newRow("store fails, password") << int(tst::StuckSecureStore::Mode::fails) << false;
    QTest::newRow("store never answers, password") << int(tst::StuckSecureStore::Mode::hangs) << false;
    QTest::newRow("store fails, Telegram") << int(tst::StuckSecureStore::Mode::fails) << true;
    QTest::newRow("store never answers, Telegram") << int(tst::StuckSecureStore::Mode::hangs) << true;
}

void TestSignInPath::aStoreThatCannotKeepTheSignIn()
{
    QFETCH(int, mode);
    QFETCH(bool, telegram);
    // The keychain as the program has it (with its time limit), over one that fails or hangs.
    auto* stuck = new tst::StuckSecureStore;
    // The limited store takes ownership of the stuck one; the raw pointer is kept only to steer
    // and count it. With a store that hangs, each call is given up after 200 ms.
    TimeLimitedSecureStore store(std::unique_ptr<SecureStore>(stuck), 200ms);
    stuck->setMode(tst::StuckSecureStore::Mode(mode));
    tst::ScreenRig rig({.signedIn = false});
    // The rig is declared after the store and so is destroyed before it, which keeps the pointer
    // handed over here valid for as long as the rig lives. It has to be provided before the gate
    // is made, since the gate reads the store at its start.
    rig.folders().provide([&](AppRoot::Provided& p) { p.secureStore = &store; });
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    tst::LogCapture log;
    const QString notKept = QStringLiteral("无法在此电脑上保存登录状态，下次启动需要重新登录");

    // What the screen says while the sign-in screen waits before the shell opens.
    QStringList shownWhileWaiting;
    AuthGate* gate = nullptr;
    // Takes down what the screen says at the moment a wait is asked for. It refers to gate, which
    // is still null until the assignment below, hence the null check.
    const async::Wait signInWait = [&](std::chrono::milliseconds ms) {
        waits_.asked << ms;
        if (gate && gate->page() == Page::signIn) {
            // In a Telegram sign-in the message is in the panel's hint; when that is missing or
            // hidden, the status line has it.
            if (auto* tg = gate->currentPage()->findChild<StyledLabel*>("tg-login-hint"); tg && tg->isVisible())
                shownWhileWaiting << tg->text();
            else
                shownWhileWaiting << statusLine(gate);
        }
        return async::delay(0ms);
    };
    // Two separate waits: the first serves the gate's splash, the second the sign-in screen's
    // pause before the shell. Both record into the same list.
    gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = standIn, .signIn = {.wait = signInWait}}));
    QTRY_VERIFY_WITH_TIMEOUT(gate->page() == Page::signIn, 10000);
    // The stored sign-in could not be read: the store's own text is not shown.
    QCOMPARE(statusLine(gate), notKept);

    QWidget* screen = gate->currentPage();
    if (telegram) {
        child<TvTap>(screen, "login-tab-telegram")->activate();
        auto* panel = child<TelegramLoginPanel>(screen, "tg-login-windows");
        QTRY_COMPARE(panel->controller()->state(), TgLoginState::pending);
        rig.panel().reply("GET", "/guest/miniapp/tg/auth/poll",
            rig.panel().ok(Json {{"status", "approved"}, {"token", rig.panel().account.token.toStdString()},
                {"auth_data", rig.panel().account.authData.toStdString()}}));
        bool hinted = false;
        // The approved state may be gone, together with its page, by the time pollOnce() returns.
        // The hint is therefore read inside the signal, while it is on screen.
        connect(panel->controller(), &TgLoginController::changed, this, [&] {
            if (panel->controller()->state() == TgLoginState::approved)
                hinted = child<StyledLabel>(panel, "tg-login-hint")->text() == notKept;
        });
        tst::await(panel->controller()->pollOnce());
        QTRY_VERIFY(hinted);
    } else {
        type(screen, "login-identifier-field", "user@example.com");
        type(screen, "login-password-field", "password123");
        child<ActionButton>(screen, "login-submit")->activate();
        // The wait is longer than the default because the attempt to save has to fail or run into
        // the 200 ms limit before the shell can open.
        QTRY_VERIFY_WITH_TIMEOUT(gate->page() == Page::shell, 10000);
        // The screen said so while it held the shell back for a moment.
        QCOMPARE(shownWhileWaiting, QStringList {notKept});
        // Looks for the pause among the entries, as the list may also hold the splash wait.
        QVERIFY(waits_.asked.contains(AuthController::notKeptPause));
    }
    QTRY_COMPARE(gate->page(), Page::shell);

    // This run goes on with the sign-in held in memory: the panel is asked with it, and the
    // store is neither read nor written over it.
    QVERIFY(ApiConfig::signInHeldInMemory());
    // Taken before the request for the user, so that any read or write of the store it causes
    // shows up as a higher count.
    const int asked = stuck->asked();
    tst::await(UserDataService::instance().getUserInfo(true));
    const tst::PanelRequest info = rig.panel().requestsTo("/user/info").back();
    QCOMPARE(info.header("Authorization"), std::optional<QByteArray>(rig.panel().account.authData.toUtf8()));
    QCOMPARE(stuck->asked(), asked);
    // Looks beneath the time limit at the stuck store's own content: nothing may have reached it.
    QVERIFY(stuck->inner().entries().isEmpty());
    // The store's own message went to the log only.
    if (tst::StuckSecureStore::Mode(mode) == tst::StuckSecureStore::Mode::fails)
        QVERIFY(log.contains(QStringLiteral("Object does not exist at path")));
    else
        QVERIFY(log.contains(QStringLiteral("secure store")));
    // What still waits on the store ends before the test does.
    stuck->release();
    QTRY_COMPARE(stuck->waiting(), 0);
}

void TestSignInPath::signOutForgetsTheLastNode()
{
    tst::ScreenRig rig;
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::FakeRoutingLists lists(rig.panel());
    auto* gate = rig.show(new AuthGate({.wait = waits_.wait(), .shell = createSignedInShell}));
    QTRY_COMPARE(gate->page(), Page::shell);
    // The shell must have finished starting before the node name is set, so that only the sign-out
    // can account for its removal.
    QTRY_VERIFY(!qobject_cast<RootShell*>(gate->currentPage())->controller().initializing());
    // What a connection leaves behind.
    Preferences::instance().setString(QStringLiteral("last_node_name"), QStringLiteral("香港 01"));
    signOutFromTheAccountTab(gate);
    QTRY_COMPARE(gate->page(), Page::signIn);
    // Checked without a wait, so the name has to be gone by the time the sign-in screen appears.
    QVERIFY(!Preferences::instance().contains(QStringLiteral("last_node_name")));
    QVERIFY(rig.session().secureStore().entries().isEmpty());
}

QTEST_MAIN(TestSignInPath)
#include "tst_sign_in_path.moc"
