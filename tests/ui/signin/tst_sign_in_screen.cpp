// The sign-in screen against the fake panel: what each form sends, what it stores, what the status
// line says, the code request's countdown, the remember-password switch, and the page's modes and
// tabs, and how the card and the logo resize to them.
#include "l10n/locale_controller.h"
#include "panel/api_config.h"
#include "panel/credential_store.h"
#include "support/screen_rig.h"
#include "ui/kit/animated_size.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/motion/motion_policy.h"
#include "ui/screens/signin/auth_controller.h"
#include "ui/screens/signin/auth_screen.h"
#include "ui/screens/signin/telegram_login_panel.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/velor_loader.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The countdown's timer, stepped by hand.
struct StepTimers {
    // The controller's timer as the tests see it: it never fires by itself, and its destruction is
    // the signal that the controller has stopped counting.
    struct Handle final : AuthController::Timer {
        explicit Handle(StepTimers* t)
            : timers(t)
        {
        }
        // Writes through the raw pointer, so the StepTimers object has to outlive every handle it
        // gave out. Tests therefore declare it before the controller or the rig.
        ~Handle() override { timers->alive = false; }
        StepTimers* timers;
    };
    // The callback of the latest timer. It is empty until the factory has been called, and calling
    // an empty std::function throws, so a test steps it only once a countdown has begun.
    std::function<void()> tick;
    // Counts factory calls, which tells a second countdown from a first one that merely went on.
    int started = 0;
    // One flag for all handles, so it is meaningful while there is one timer at a time.
    bool alive = false;

    // The returned factory captures this, so the object must stay where it is for as long as a
    // controller may start a countdown. The interval is ignored: seconds pass only when a test
    // calls tick().
    AuthController::TimerFactory factory()
    {
        return
            [this](std::chrono::milliseconds, std::function<void()> onTick) -> std::unique_ptr<AuthController::Timer> {
                // The callback is kept here and not in the handle, so it stays valid even when the
                // controller drops its timer from inside a tick.
                tick = std::move(onTick);
                ++started;
                alive = true;
                return std::make_unique<Handle>(this);
            };
    }
};

// The four forms that end in submit(). The controller itself has no such single value: it keeps a
// mode and, within login, a code switch, and choose() translates between the two.
enum class Flow { password, code, registration, reset };

// Expects a freshly built controller. The password case does nothing because a new controller
// already stands on the password form; it would not bring one back from another form.
void choose(AuthController& c, Flow flow)
{
    switch (flow) {
    case Flow::password:
        break;
    case Flow::code:
        c.setCodeLogin(true);
        break;
    case Flow::registration:
        c.setMode(AuthMode::registration);
        break;
    case Flow::reset:
        c.setMode(AuthMode::reset);
        break;
    }
}

// No status and an empty status text both compare equal to QString() here. Tests that must tell
// them apart look at c.status().has_value() as well.
QString statusText(const AuthController& c)
{
    return c.status() ? c.status()->text : QString();
}

// Reads the raw entry in the rig's secure store instead of going through ApiConfig, so a test sees
// what was really written under the key.
QString stored(tst::ScreenRig& rig, const char* key)
{
    return rig.session().secureStore().entries().value(QString::fromLatin1(key));
}

// Lets the layout follow a change without letting any time pass: posted events only, no timers,
// so an animation that has just started is still at its first frame.
void layOut()
{
    // One pass may not be enough for nested layouts, because activating one can post a request for
    // its parent. The fixed count keeps the loop bounded.
    for (int i = 0; i < 4; ++i)
        QCoreApplication::sendPostedEvents();
}

// Opens one of the page's forms the way a person does: a tab or a mode link.
void openForm(AuthScreen* page, const QString& form)
{
    // The result of findChild is used unchecked, so each key must exist at the moment of its tap.
    // That makes the order of the taps below part of the contract.
    auto tap = [page](const char* key) { page->findChild<TvTap*>(key)->activate(); };
    // The three tabs belong to login mode, so another mode is left first: reset through its back
    // link, registration through the mode link, which toggles between registration and login.
    if (page->controller().mode() != AuthMode::login && (form == u"password" || form == u"code" || form == u"telegram"))
        tap(page->controller().mode() == AuthMode::reset ? "login-back" : "login-switch-mode");
    if (form == u"password")
        tap("login-tab-password");
    if (form == u"code")
        tap("login-tab-code");
    if (form == u"telegram")
        tap("login-tab-telegram");
    // The mode check matters because the link toggles: tapping it while already registering would
    // lead back to login. From reset the path is two taps, back to login and then on to
    // registration.
    if (form == u"register" && page->controller().mode() != AuthMode::registration) {
        if (page->controller().mode() == AuthMode::reset)
            tap("login-back");
        tap("login-switch-mode");
    }
    // Also reached by way of login: from registration, the mode link returns to login first, and
    // only then is the forgotten-password link tapped.
    if (form == u"reset" && page->controller().mode() != AuthMode::reset) {
        if (page->controller().mode() == AuthMode::registration)
            tap("login-switch-mode");
        tap("login-forgot-password");
    }
}

// The card shows the whole form, the form stands clear of the links below it, and the column
// needs no scroll bar.
void verifyCardHoldsTheForm(AuthScreen* page)
{
    // An animation's last frame is laid out on the next pass.
    layOut();
    auto* content = page->findChild<AnimatedSize*>("login-card-content");
    QWidget* form = content->child();
    // Equal heights mean the resize has ended. During one, height() is still on its way while
    // targetHeight() already belongs to the new form.
    QCOMPARE(content->height(), content->targetHeight());
    QCOMPARE(form->geometry(), QRect(0, 0, content->width(), content->height()));
    // Only direct children, because their geometry is in the form's own coordinates and can be
    // compared with form->rect(). Deeper widgets are placed relative to their own parents. Hidden
    // fields are skipped, since they take no part in the layout and may keep an old geometry.
    for (auto* w : form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isVisible())
            QVERIFY2(form->rect().contains(w->geometry()), qPrintable(w->objectName()));
    }
    // The content's geometry is relative to its direct parent, so the card has to be exactly that
    // widget for the comparison to mean anything.
    QWidget* card = content->parentWidget();
    QVERIFY(card->rect().contains(content->geometry()));
    QWidget* links = page->findChild<QWidget*>("login-switch-mode")->parentWidget();
    // QRect::bottom() is top + height - 1: a card at 100 with height 50 has its bottom at 149, and
    // a row that just touches it starts at 150. The comparison also relies on both widgets sharing
    // one parent.
    QVERIFY(links->geometry().top() >= card->geometry().bottom());
    QVERIFY(!page->findChild<QScrollArea*>()->verticalScrollBar()->isVisible());
}

} // namespace

// Lets Flow travel through QVariant, which is how addColumn and QFETCH carry it. The macro has to
// stand at global scope, outside the unnamed namespace, and before the enum is used as a column.
Q_DECLARE_METATYPE(Flow)

class TestSignInScreen : public QObject {
    Q_OBJECT

private slots:

    // A slot ending in _data fills the table for the slot of the same name without the suffix,
    // which then runs once per row. Qt Test pairs them by name alone, so both have to be renamed
    // together.
    void signInSendsAndStores_data();
    void signInSendsAndStores();
    void localChecksSendNothing_data();
    void localChecksSendNothing();
    void answersThatSignNobodyIn_data();
    void answersThatSignNobodyIn();
    void resetAnsweredTrueGoesBackToLogin();
    void refusalsOnTheStatusLine_data();
    void refusalsOnTheStatusLine();
    void codeRequestCountsDown_data();
    void codeRequestCountsDown();
    void rememberPassword_data();
    void rememberPassword();
    void savedPairDoesNotOverwriteTypedText();
    void lateSignInStillReachesTheHandler();

    void modesKeepFieldsTabsClearTheLine();
    void telegramTabStartsANewSession();
    void enterDoesNotSubmit();
    void pageFollowsTheController();
    void sendingShowsTheBlackLoader();
    void everyFormFitsTheDefaultWindow_data();
    void everyFormFitsTheDefaultWindow();
    void cardResizesToEachForm_data();
    void cardResizesToEachForm();
    void changeDuringAResizeEndsAtTheNewForm();
    void logoFollowsTheWindowHeight_data();
    void logoFollowsTheWindowHeight();
};

void TestSignInScreen::signInSendsAndStores_data()
{
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("secret"); // password, or the code for the e-mail-code flow
    QTest::addColumn<QString>("route");
    // The last two columns are what the panel must receive, kept apart from what is typed so that
    // a row can show trimming or its absence.
    QTest::addColumn<QString>("sentIdentifier");
    QTest::addColumn<QString>("sentSecret");

    // Leading blanks and the trailing tab are both dropped from the account. This password has no
    // blanks, so the row says nothing about trimming it.
    QTest::newRow("password: account trimmed, password as typed") << Flow::password << "  user@example.com \t"
                                                                  << "password123"
                                                                  << "/guest/miniapp/account/login"
                                                                  << "user@example.com"
                                                                  << "password123";
    QTest::newRow("password: user name") << Flow::password << "lumeno_user"
                                         << "password123"
                                         << "/guest/miniapp/account/login"
                                         << "lumeno_user"
                                         << "password123";
    // Unlike a password, the code is trimmed too, so " 123456 " passes the six-digit check and
    // goes out as "123456".
    QTest::newRow("e-mail code: both trimmed") << Flow::code << " user@example.com "
                                               << " 123456 "
                                               << "/guest/miniapp/email/login"
                                               << "user@example.com"
                                               << "123456";
    // Blanks around a new password are part of it. Trimming them here would register a different
    // password from the one the person typed.
    QTest::newRow("registration: as typed") << Flow::registration << "new@example.com"
                                            << " spaced pass "
                                            << "/passport/auth/register"
                                            << "new@example.com"
                                            << " spaced pass ";
}

void TestSignInScreen::signInSendsAndStores()
{
    QFETCH(Flow, flow);
    QFETCH(QString, identifier);
    QFETCH(QString, secret);
    QFETCH(QString, route);
    QFETCH(QString, sentIdentifier);
    QFETCH(QString, sentSecret);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // A recognisable value set on the panel, so that finding it in the store below proves it came
    // from the answer.
    rig.panel().account.authData = QStringLiteral("Bearer signed-in-auth");
    int signedIn = 0;
    AuthController c([&] { ++signedIn; });
    choose(c, flow);
    c.setIdentifier(identifier);
    // The code and the password are separate fields of the controller, and submit() reads the one
    // its form uses. The single "secret" column therefore has to be sent to the right setter.
    if (flow == Flow::code)
        c.setCode(secret);
    else
        c.setPassword(secret);
    tst::await(c.submit());

    // QCOMPARE leaves the test at the first mismatch, so a refused sign-in shows its status text
    // here instead of a bare count further down.
    QCOMPARE(statusText(c), QString());
    QCOMPARE(signedIn, 1);
    QCOMPARE(rig.panel().count("POST", route), 1);
    const tst::PanelRequest sent = rig.panel().requestsTo(route).front();
    // The account route takes the name under "identifier", because it may be a user name as well
    // as an address. The code sign-in and the registration routes take it under "email".
    const char* idKey = route.contains(u"account/login") ? "identifier" : "email";
    QCOMPARE(sent.text(idKey), sentIdentifier);
    QCOMPARE(sent.text(flow == Flow::code ? "email_code" : "password"), sentSecret);
    QCOMPARE(stored(rig, ApiConfig::tokenKey), rig.panel().account.token);
    QCOMPARE(stored(rig, ApiConfig::authDataKey), QStringLiteral("Bearer signed-in-auth"));
    // A new ApiConfig reads the token back, so the way in and the way out are both covered, not
    // just the raw entry.
    QCOMPARE(tst::await(ApiConfig().getToken()), std::optional<QString>(rig.panel().account.token));
    QVERIFY(!c.loading());
}

void TestSignInScreen::localChecksSendNothing_data()
{
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("status");

    // Three blanks count as no account, so the emptiness check has to work on the trimmed text.
    QTest::newRow("password: blank account") << Flow::password << "   "
                                             << "password123"
                                             << "请输入账号和密码";
    QTest::newRow("password: no password") << Flow::password << "user@example.com"
                                           << ""
                                           << "请输入账号和密码";
    QTest::newRow("code: no domain dot") << Flow::code << "user@example"
                                         << "123456"
                                         << "请输入有效邮箱";
    QTest::newRow("code: two @") << Flow::code << "a@b@example.com"
                                 << "123456"
                                 << "请输入有效邮箱";
    QTest::newRow("code: blank inside") << Flow::code << "us er@example.com"
                                        << "123456"
                                        << "请输入有效邮箱";
    // The next rows use blanks outside ASCII. A check for the plain space character alone would
    // let them through to the panel.
    QTest::newRow("code: ideographic space inside")
        << Flow::code << QString::fromUtf8("us\u3000er@example.com") << "123456"
        << "请输入有效邮箱";
    QTest::newRow("code: no-break space inside")
        << Flow::code << QString::fromUtf8("user@exa\u00a0mple.com") << "123456"
        << "请输入有效邮箱";
    QTest::newRow("code: line separator in the domain")
        << Flow::code << QString::fromUtf8("user@example.c\u2028om") << "123456"
        << "请输入有效邮箱";
    // U+FEFF is a format character for which QChar::isSpace() is false, so a check built on that
    // call alone would accept this address. It stands in the middle because QString::fromUtf8
    // drops one at the very start.
    QTest::newRow("code: byte-order mark before the dot")
        << Flow::code << QString::fromUtf8("user@example\ufeff.com") << "123456"
        << "请输入有效邮箱";
    // Five and seven digits frame the rule: exactly six are accepted, neither fewer nor more.
    QTest::newRow("code: five digits") << Flow::code << "user@example.com"
                                       << "12345"
                                       << "请输入 6 位验证码";
    QTest::newRow("code: seven digits") << Flow::code << "user@example.com"
                                        << "1234567"
                                        << "请输入 6 位验证码";
    // Six Arabic-Indic digits: the length is right and QChar::isDigit() is true for each, so only
    // a check limited to 0-9 refuses them.
    QTest::newRow("code: other script's digits")
        << Flow::code << "user@example.com" << QString::fromUtf8("١٢٣٤٥٦") << "请输入 6 位验证码";
}

void TestSignInScreen::localChecksSendNothing()
{
    QFETCH(Flow, flow);
    QFETCH(QString, identifier);
    QFETCH(QString, secret);
    QFETCH(QString, status);

    tst::ScreenRig rig({.signedIn = false});
    // The expected status lines are the Chinese texts, so the language is set before anything can
    // produce a message.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    int signedIn = 0;
    AuthController c([&] { ++signedIn; });
    choose(c, flow);
    c.setIdentifier(identifier);
    if (flow == Flow::code)
        c.setCode(secret);
    else
        c.setPassword(secret);
    tst::await(c.submit());
    QCOMPARE(statusText(c), status);
    // The total may be compared with zero because no page is shown here. An AuthScreen makes a
    // request of its own, as enterDoesNotSubmit allows for.
    QCOMPARE(rig.panel().requests().size(), 0);
    QCOMPARE(signedIn, 0);
    QVERIFY(!c.loading());
}

void TestSignInScreen::answersThatSignNobodyIn_data()
{
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("status");

    const QByteArray json = "application/json";
    // A panel answer that names nobody: the sign-in failed.
    const QString failed = QStringLiteral("登录失败，请重试");
    QTest::newRow("password: empty data")
        << Flow::password << "/guest/miniapp/account/login" << json << QByteArray(R"({"data":{}})") << failed;
    // For a password reset a bare true is success, but a sign-in needs a token to store, so the
    // same answer has to count as a failure here.
    QTest::newRow("password: data true") << Flow::password << "/guest/miniapp/account/login" << json
                                         << QByteArray(R"({"data":true})") << failed;
    // The right keys are present but empty. Checking only that they exist would sign the person in
    // with nothing to send as a token.
    QTest::newRow("password: empty texts") << Flow::password << "/guest/miniapp/account/login" << json
                                           << QByteArray(R"({"data":{"token":"","auth_data":""}})") << failed;
    QTest::newRow("registration: no data")
        << Flow::registration << "/passport/auth/register" << json << QByteArray(R"({"message":"ok"})") << failed;
    QTest::newRow("e-mail code: null token")
        << Flow::code << "/guest/miniapp/email/login" << json << QByteArray(R"({"data":{"token":null}})") << failed;

    // Not the panel's answer at all: no wrong password either.
    const QByteArray page = "<!doctype html><title>Welcome</title><p>nginx</p>";
    // A different line from the one above: an answer that is not the panel's JSON says nothing
    // about the account, so the person is not told that the sign-in failed.
    const QString notUnderstood = QStringLiteral("服务器返回的数据无法识别");
    QTest::newRow("password: a web page") << Flow::password << "/guest/miniapp/account/login"
                                          << QByteArray("text/html; charset=utf-8") << page << notUnderstood;
    QTest::newRow("registration: a web page")
        << Flow::registration << "/passport/auth/register" << QByteArray("text/html") << page << notUnderstood;
    QTest::newRow("e-mail code: a web page")
        << Flow::code << "/guest/miniapp/email/login" << QByteArray("text/html") << page << notUnderstood;
    // The header promises JSON but the body does not parse. Going by the content type alone would
    // miss it.
    QTest::newRow("password: plain text as JSON")
        << Flow::password << "/guest/miniapp/account/login" << json << QByteArray("OK") << notUnderstood;
}

void TestSignInScreen::answersThatSignNobodyIn()
{
    QFETCH(Flow, flow);
    QFETCH(QString, route);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, answer);
    QFETCH(QString, status);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // Status 200 for every row, so the body and its content type alone decide the outcome.
    rig.panel().reply("POST", route, tst::PanelReply::raw(200, answer, contentType));
    int signedIn = 0;
    AuthController c([&] { ++signedIn; });
    choose(c, flow);
    c.setIdentifier(QStringLiteral("user@example.com"));
    // Password and code are both filled in so that one body serves all three flows. Each form
    // sends its own field, and no local check stops the request.
    c.setPassword(QStringLiteral("password123"));
    c.setCode(QStringLiteral("123456"));
    tst::await(c.submit());

    QCOMPARE(statusText(c), status);
    QCOMPARE(signedIn, 0);
    QCOMPARE(rig.panel().count("POST", route), 1);
    // Nothing stored: no sign-in, and no saved pair either.
    QVERIFY(rig.session().secureStore().entries().isEmpty());
}

void TestSignInScreen::resetAnsweredTrueGoesBackToLogin()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    int signedIn = 0;
    AuthController c([&] { ++signedIn; });
    // The Telegram tab is chosen before the reset, so that the end of the test shows a return to
    // the password form and not merely to the tab that was open before.
    c.setTgLogin();
    c.setMode(AuthMode::reset);
    c.setIdentifier(QStringLiteral("user@example.com"));
    c.setCode(QStringLiteral("777777"));
    c.setNewPassword(QStringLiteral("new-password-1"));
    tst::await(c.submit());

    // front() needs at least one request on this route; it is there because submit() has been
    // awaited to its end.
    const tst::PanelRequest sent = rig.panel().requestsTo("/passport/auth/forget").front();
    QCOMPARE(sent.text("email"), QStringLiteral("user@example.com"));
    QCOMPARE(sent.text("email_code"), QStringLiteral("777777"));
    QCOMPARE(sent.text("password"), QStringLiteral("new-password-1"));
    QCOMPARE(signedIn, 0);
    QVERIFY(c.status().has_value());
    // Compared by kind and not by text, so the test does not depend on the wording.
    QCOMPARE(c.status()->kind, AuthController::Status::Kind::passwordReset);
    // The password form, to sign in with the new password; the e-mail is still there.
    QCOMPARE(c.mode(), AuthMode::login);
    QVERIFY(!c.codeLogin() && !c.tgLogin());
    QCOMPARE(c.identifier(), QStringLiteral("user@example.com"));
    // The reset neither signs in nor saves the new password; both are left to the sign-in that
    // follows.
    QVERIFY(rig.session().secureStore().entries().isEmpty());
}

void TestSignInScreen::refusalsOnTheStatusLine_data()
{
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");

    const QString tooMany = QStringLiteral("请求过于频繁，请稍后再试");
    // The two 429 rows differ in the message alone. The English text is replaced by the app's own
    // line, the Chinese one is kept, so the wording of the answer decides and not only the status
    // code.
    QTest::newRow("code sign-in 429 in English")
        << Flow::code << "/guest/miniapp/email/login" << 429 << "Too Many Attempts." << tooMany;
    QTest::newRow("code sign-in 429 in Chinese") << Flow::code << "/guest/miniapp/email/login" << 429 << "操作太频繁了"
                                                 << "操作太频繁了";
    // Status 500 with a message: the panel's words are shown unchanged.
    QTest::newRow("code sign-in wrong code") << Flow::code << "/guest/miniapp/email/login" << 500 << "邮箱验证码有误"
                                             << "邮箱验证码有误";
    // The 429 rule belongs to the e-mail-code flows only.
    QTest::newRow("password 429 in English")
        << Flow::password << "/guest/miniapp/account/login" << 429 << "Too Many Attempts."
        << "Too Many Attempts.";
    QTest::newRow("registration refused")
        << Flow::registration << "/passport/auth/register" << 500 << "邮箱已在系统中存在"
        << "邮箱已在系统中存在";
}

void TestSignInScreen::refusalsOnTheStatusLine()
{
    QFETCH(Flow, flow);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, shown);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // toStdString() gives UTF-8, so the Chinese messages survive the trip through the JSON body.
    rig.panel().reply("POST", route, tst::PanelReply::json(status, Json {{"message", message.toStdString()}}));
    int signedIn = 0;
    AuthController c([&] { ++signedIn; });
    choose(c, flow);
    c.setIdentifier(QStringLiteral("user@example.com"));
    c.setPassword(QStringLiteral("password123"));
    c.setCode(QStringLiteral("123456"));
    tst::await(c.submit());
    QCOMPARE(statusText(c), shown);
    QCOMPARE(signedIn, 0);
    QVERIFY(!c.loading());
}

void TestSignInScreen::codeRequestCountsDown_data()
{
    QTest::addColumn<Flow>("flow");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("sent");

    QTest::newRow("sign-in code, trimmed") << Flow::code << "  user@example.com "
                                           << "/guest/miniapp/email/send"
                                           << "user@example.com";
    // Registration sends what was typed; the panel's cipher holds the address with its blanks.
    QTest::newRow("registration code, as typed") << Flow::registration << " new@example.com"
                                                 << "/passport/comm/sendEmailVerify"
                                                 << " new@example.com";
}

void TestSignInScreen::codeRequestCountsDown()
{
    QFETCH(Flow, flow);
    QFETCH(QString, typed);
    QFETCH(QString, route);
    QFETCH(QString, sent);

    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // Declared before the controller and so destroyed after it. The controller may still own a
    // handle when it goes, and that handle writes to this object.
    StepTimers timers;
    AuthController c({}, {.timers = timers.factory()});
    choose(c, flow);
    c.setIdentifier(typed);
    tst::await(c.sendVerify());

    QCOMPARE(rig.panel().count("POST", route), 1);
    // The sign-in route carries the address as a plain field of the body. The registration route
    // goes through the panel's cipher, so the address is compared with what the panel read from
    // it.
    if (flow == Flow::code)
        QCOMPARE(rig.panel().last().text("email"), sent);
    else
        QCOMPARE(rig.panel().lastVerifiedEmail, sent);
    QVERIFY(c.status().has_value());
    if (flow == Flow::code)
        QCOMPARE(c.status()->text, QStringLiteral("验证码已发送，5 分钟内有效"));
    else
        QCOMPARE(c.status()->kind, AuthController::Status::Kind::codeSent);

    // Still the full 60 after the request has been awaited, because only the test moves this
    // clock.
    QCOMPARE(c.countdownSeconds(), 60);
    QCOMPARE(c.sendControl(), AuthController::SendControl::counting);
    // A second press while counting sends nothing.
    tst::await(c.sendVerify());
    QCOMPARE(rig.panel().count("POST", route), 1);
    // Stops one short of the end: 60 - 59 = 1, where the timer must still be held. The next tick
    // reaches 0 and must release it within that same call.
    for (int i = 0; i < 59; ++i)
        timers.tick();
    QCOMPARE(c.countdownSeconds(), 1);
    QVERIFY(timers.alive);
    timers.tick();
    QCOMPARE(c.countdownSeconds(), 0);
    QVERIFY(!timers.alive);
    QCOMPARE(c.sendControl(), AuthController::SendControl::send);
    tst::await(c.sendVerify());
    QCOMPARE(rig.panel().count("POST", route), 2);
    // Two accepted requests, two countdowns. The press made while counting started none.
    QCOMPARE(timers.started, 2);
}

void TestSignInScreen::rememberPassword_data()
{
    QTest::addColumn<bool>("remember");
    QTest::newRow("on: saved as typed") << true;
    QTest::newRow("off: the old pair goes") << false;
}

void TestSignInScreen::rememberPassword()
{
    QFETCH(bool, remember);
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // The old pair goes straight into the store, before the controller exists, as if left there by
    // an earlier sign-in.
    tst::await(rig.session().secureStore().write(QString::fromLatin1(CredentialStore::emailKey), "old@example.com"));
    tst::await(rig.session().secureStore().write(QString::fromLatin1(CredentialStore::passwordKey), "old-pass"));
    AuthController c([] {});
    tst::await(c.loadSavedCredentials());
    QCOMPARE(c.identifier(), QStringLiteral("old@example.com"));
    // The call flips the switch and does not set it. The row that keeps the password saves without
    // calling it, which shows that the switch is on at this point.
    if (!remember)
        c.toggleRememberPassword();
    c.setIdentifier(QStringLiteral(" user@example.com "));
    c.setPassword(QStringLiteral("password123"));
    tst::await(c.submit());
    QCOMPARE(statusText(c), QString());

    const SavedCredentials saved = tst::await(CredentialStore().load());
    QCOMPARE(saved.remember, remember);
    QCOMPARE(saved.email, remember ? QStringLiteral(" user@example.com ") : QString());
    QCOMPARE(saved.password, remember ? QStringLiteral("password123") : QString());
}

void TestSignInScreen::savedPairDoesNotOverwriteTypedText()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    tst::await(rig.session().secureStore().write(QString::fromLatin1(CredentialStore::emailKey), "saved@example.com"));
    tst::await(rig.session().secureStore().write(QString::fromLatin1(CredentialStore::passwordKey), "saved-pass"));
    AuthController c([] {});
    int filled = 0;
    connect(&c, &AuthController::fieldsFilled, this, [&] { ++filled; });
    // Held without awaiting it, so that the address is typed before the load has been waited for.
    // Awaiting here would turn the test into a plain overwrite by the person.
    auto loading = c.loadSavedCredentials();
    c.setIdentifier(QStringLiteral("typed@example.com"));
    tst::await(std::move(loading));
    QCOMPARE(c.identifier(), QStringLiteral("typed@example.com"));
    // The choice is made field by field: the address was touched and stays, the password was not
    // and is filled from the store.
    QCOMPARE(c.password(), QStringLiteral("saved-pass"));
    // One signal for the whole load, however many fields it filled. Typing through setIdentifier()
    // adds none, or the count would be higher.
    QCOMPARE(filled, 1);
}

void TestSignInScreen::lateSignInStillReachesTheHandler()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // The answer is held back for 150 ms, which leaves time to delete the controller while the
    // request is on its way.
    rig.panel().script(
        "POST", "/guest/miniapp/account/login", {rig.panel().ok(Json {{"token", "late-token"}}).after(150)});
    int signedIn = 0;
    auto* c = new AuthController([&] { ++signedIn; });
    c->setIdentifier(QStringLiteral("user@example.com"));
    c->setPassword(QStringLiteral("password123"));
    auto submitting = c->submit();
    // Deleting before the request has reached the panel would test a different case, so the test
    // waits for it first.
    QTRY_COMPARE(rig.panel().count("POST", "/guest/miniapp/account/login"), 1);
    // From here on the submission may not touch the controller. It still has to store the token
    // and call the handler, so whatever it needs for that must not live in the deleted object.
    delete c;
    tst::await(std::move(submitting));
    QCOMPARE(signedIn, 1);
    QCOMPARE(stored(rig, ApiConfig::tokenKey), QStringLiteral("late-token"));
}

void TestSignInScreen::modesKeepFieldsTabsClearTheLine()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new AuthScreen([] {}));
    AuthController& c = page->controller();
    auto* identifier = page->findChild<TvField*>("login-identifier-field");
    // Typed into the widget and not set on the controller, so the later checks also cover the way
    // from the field to the controller.
    QTest::keyClicks(identifier->input(), "someone@example.com");
    c.setMode(AuthMode::registration);
    tst::await(c.submit()); // refused by the panel: short password
    QVERIFY(c.status().has_value());
    const QString line = c.status()->text;
    QVERIFY(!line.isEmpty());

    c.setMode(AuthMode::login);
    QCOMPARE(c.identifier(), QStringLiteral("someone@example.com"));
    QCOMPARE(identifier->input()->text(), QStringLiteral("someone@example.com"));
    // A change of mode keeps the status line, while a change of tab, further down, clears it.
    QCOMPARE(statusText(c), line);
    QCOMPARE(page->findChild<StyledLabel*>("login-status")->text(), line);

    page->findChild<TvTap*>("login-tab-code")->activate();
    QVERIFY(c.codeLogin());
    QVERIFY(!c.status().has_value());
    QVERIFY(page->findChild<TvField*>("login-code-field")->isVisible());
    QVERIFY(!page->findChild<TvField*>("login-password-field")->isVisible());
    QCOMPARE(identifier->input()->text(), QStringLiteral("someone@example.com"));
}

void TestSignInScreen::telegramTabStartsANewSession()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new AuthScreen([] {}));
    page->findChild<TvTap*>("login-tab-telegram")->activate();
    // A QPointer turns null when its object is destroyed, which lets the test see the old panel
    // go. A plain pointer would dangle.
    QPointer<TelegramLoginPanel> first = page->findChild<TelegramLoginPanel*>("tg-login-windows");
    QVERIFY(first);
    QVERIFY(!page->findChild<TvField*>("login-identifier-field")->isVisible());
    QVERIFY(!page->findChild<ActionButton*>("login-submit")->isVisible());
    QTRY_COMPARE(rig.panel().count("POST", "/guest/miniapp/tg/auth/create"), 1);

    page->findChild<TvTap*>("login-tab-password")->activate();
    // Waited for, since the panel need not be gone by the time activate() returns.
    QTRY_VERIFY(!first);
    page->findChild<TvTap*>("login-tab-telegram")->activate();
    QVERIFY(page->findChild<TelegramLoginPanel*>("tg-login-windows"));
    // A second create request shows that the new panel asked for a session of its own and did not
    // take over the first one.
    QTRY_COMPARE(rig.panel().count("POST", "/guest/miniapp/tg/auth/create"), 2);
}

void TestSignInScreen::enterDoesNotSubmit()
{
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new AuthScreen([] {}));
    auto* password = page->findChild<TvField*>("login-password-field");
    QTest::keyClicks(page->findChild<TvField*>("login-identifier-field")->input(), "user@example.com");
    QTest::keyClicks(password->input(), "password123");
    // The two keys have different Qt codes: Key_Return is the main one, Key_Enter the one on the
    // keypad.
    QTest::keyClick(password->input(), Qt::Key_Return);
    QTest::keyClick(password->input(), Qt::Key_Enter);
    // Gives a submission, had one been started, time to reach the panel. Without it the count
    // below could pass too early.
    rig.settle();
    // The page fetches its login links by itself, so the total is compared with the number of
    // those requests and not with zero. Any other request makes the two differ.
    QCOMPARE(rig.panel().requests().size(), rig.panel().count("GET", "/guest/clientLinks/loginPanel"));
    QVERIFY(!page->controller().loading());
}

void TestSignInScreen::pageFollowsTheController()
{
    // Before the rig: the page the rig owns holds a timer that reports to it.
    StepTimers timers;
    tst::ScreenRig rig({.signedIn = false});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new AuthScreen([] {}, {.timers = timers.factory()}));
    AuthController& c = page->controller();
    page->findChild<TvTap*>("login-tab-code")->activate();
    // The code field takes six digits at most.
    auto* code = page->findChild<TvField*>("login-code-field");
    // The letter is dropped, which leaves 1234567, and the seventh digit does not fit, which
    // leaves 123456.
    QTest::keyClicks(code->input(), "12a34567");
    QCOMPARE(code->input()->text(), QStringLiteral("123456"));
    QCOMPARE(c.code(), QStringLiteral("123456"));

    auto* send = page->findChild<TvTap*>("login-send-code");
    // The control's content is a child named after its state, "send" or "count_" with the seconds
    // left, so the test finds the state by object name.
    QVERIFY(send->findChild<QWidget*>("send"));
    QTest::keyClicks(page->findChild<TvField*>("login-identifier-field")->input(), "user@example.com");
    send->activate();
    // activate() only starts the request and the countdown begins after the answer, so this is
    // waited for. The tick below takes effect at once and is checked directly.
    QTRY_VERIFY(send->findChild<QWidget*>("count_60"));
    timers.tick();
    QVERIFY(send->findChild<QWidget*>("count_59"));
    QVERIFY(!send->hasAction());
}

void TestSignInScreen::sendingShowsTheBlackLoader()
{
    tst::ScreenRig rig({.signedIn = false});
    auto* page = rig.show(new AuthScreen([] {}));
    AuthController& c = page->controller();
    c.setIdentifier(QStringLiteral("user@example.com"));
    c.setPassword(QStringLiteral("password123"));
    auto* submit = page->findChild<ActionButton*>("login-submit");
    QVERIFY(!submit->busyLoader()->isVisible());

    // Not awaited yet, so the button can be looked at while the submission is still running.
    auto pending = c.submit();
    rig.settle();
    VelorLoader* loader = submit->busyLoader();
    QVERIFY(loader->isVisible());
    QCOMPARE(loader->emblemSize(), 24.0);
    QCOMPARE(loader->colour(), QColor(Qt::black));
    QVERIFY(submit->rect().contains(loader->geometry()));
    QVERIFY(!submit->isSpinning());
    QVERIFY(!submit->isLive());
    // A second press while sending sends nothing more.
    submit->activate();
    tst::await(std::move(pending));
    QCOMPARE(rig.panel().count("POST", "/guest/miniapp/account/login"), 1);
    // The same pointer as before is used, so the loader has to be hidden and not destroyed when
    // the submission ends.
    QVERIFY(!loader->isVisible());
    QVERIFY(submit->isLive());
}

void TestSignInScreen::everyFormFitsTheDefaultWindow_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("form");
    // Two languages by five forms give ten rows, named like "zh-password". Text lengths differ
    // between the languages, and with them the height of a form.
    for (const char* language : {"zh", "en"}) {
        for (const char* form : {"password", "code", "telegram", "register", "reset"})
            QTest::addRow("%s-%s", language, form) << QString::fromLatin1(language) << QString::fromLatin1(form);
    }
}

void TestSignInScreen::everyFormFitsTheDefaultWindow()
{
    // The Telegram code is the tallest form; none of them may need the scroll bar at 1280 x 720.
    QFETCH(QString, language);
    QFETCH(QString, form);
    tst::ScreenRig rig({.signedIn = false, .size = QSize(1280, 720)});
    tst::await(LocaleController::setCode(language));
    auto* page = rig.show(new AuthScreen([] {}));
    if (form == u"code")
        page->findChild<TvTap*>("login-tab-code")->activate();
    if (form == u"register")
        page->controller().setMode(AuthMode::registration);
    if (form == u"reset")
        page->controller().setMode(AuthMode::reset);
    if (form == u"telegram") {
        page->findChild<TvTap*>("login-tab-telegram")->activate();
        // Waits until the session is pending, because before the panel's answer the form does not
        // yet have its full content and the check would prove too little.
        QTRY_COMPARE(page->telegramPanel()->controller()->state(), TgLoginState::pending);
    }
    rig.settle();
    auto* scroll = page->findChild<QScrollArea*>();
    QVERIFY(scroll);
    QVERIFY(!scroll->verticalScrollBar()->isVisible());
    // isVisible() stays true for a widget that is merely scrolled out of view, so this check
    // counts only together with the scroll bar check before it.
    QVERIFY(page->findChild<QWidget*>(form == u"reset" ? "login-back" : "login-switch-mode")->isVisible());
}

// The two window heights stand on either side of 760, where the logo changes between 200 and 300
// wide, so the resizes are tested beside both logos.
void TestSignInScreen::cardResizesToEachForm_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QSize>("window");
    auto row = [](const char* name, const char* from, const char* to, int height) {
        QTest::newRow(name) << QString::fromLatin1(from) << QString::fromLatin1(to) << QSize(1280, height);
    };
    row("password to code", "password", "code", 720);
    row("code to password", "code", "password", 720);
    row("password to telegram", "password", "telegram", 720);
    row("telegram to code", "telegram", "code", 720);
    row("password to register", "password", "register", 720);
    row("register to reset", "register", "reset", 720);
    row("reset to password", "reset", "password", 720);
    row("tall window, code to telegram", "code", "telegram", 960);
    row("tall window, telegram to register", "telegram", "register", 960);
}

void TestSignInScreen::cardResizesToEachForm()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QSize, window);
    tst::ScreenRig rig({.signedIn = false, .size = window});
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    auto* page = rig.show(new AuthScreen([] {}));
    auto* content = page->findChild<AnimatedSize*>("login-card-content");
    // The Telegram form is complete only after the panel has answered. telegramPanel() is tested
    // first because there may be no panel yet, and the && keeps the null pointer from being used.
    auto waitForTelegram = [page] {
        return QTest::qWaitFor([page] {
            return page->telegramPanel() && page->telegramPanel()->controller()->state() == TgLoginState::pending;
        });
    };

    // With the effects off the card takes each form's size at once: the size the animation ends at.
    MotionPolicy::instance().setEffectsEnabled(false);
    openForm(page, from);
    if (from == u"telegram")
        QVERIFY(waitForTelegram());
    layOut();
    QVERIFY(!content->running());
    const int fromHeight = content->height();
    openForm(page, to);
    if (to == u"telegram")
        QVERIFY(waitForTelegram());
    layOut();
    QVERIFY(!content->running());
    const int toHeight = content->height();
    // Guards the table itself: two forms of equal height would start no animation, and the checks
    // on a running one below would have nothing to observe.
    QVERIFY(fromHeight != toHeight);
    QTRY_VERIFY(!page->animating());
    verifyCardHoldsTheForm(page);

    // Back to the first form with the effects still off, so that the animated pass starts from a
    // settled card. The height must come out the same as on the first visit.
    openForm(page, from);
    if (from == u"telegram")
        QVERIFY(waitForTelegram());
    layOut();
    QTRY_VERIFY(!page->animating());
    QCOMPARE(content->height(), fromHeight);
    MotionPolicy::instance().setEffectsEnabled(true);
    openForm(page, to);
    layOut();
    // It starts from where the card stood, the new form already laid out in full behind it.
    if (to != u"telegram") {
        // layOut() runs no timers, so the animation exists but has not moved: the height is still
        // exactly the old one.
        QVERIFY(content->running());
        QCOMPARE(content->height(), fromHeight);
        QCOMPARE(content->child()->height(), content->targetHeight());
    } else {
        // The height of this form depends on the panel's answer, and waiting for that lets time
        // pass. The first frame can no longer be caught, so only the end is checked.
        QVERIFY(waitForTelegram());
    }
    QTRY_VERIFY(!page->animating());
    QCOMPARE(content->height(), toHeight);
    verifyCardHoldsTheForm(page);
}

void TestSignInScreen::changeDuringAResizeEndsAtTheNewForm()
{
    tst::ScreenRig rig({.signedIn = false, .size = QSize(1280, 720)});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new AuthScreen([] {}));
    auto* content = page->findChild<AnimatedSize*>("login-card-content");
    // Both end heights are measured without animation first. The password form comes last because
    // the animated part starts from it.
    MotionPolicy::instance().setEffectsEnabled(false);
    openForm(page, QStringLiteral("reset"));
    layOut();
    const int resetHeight = content->height();
    openForm(page, QStringLiteral("password"));
    layOut();
    const int passwordHeight = content->height();
    MotionPolicy::instance().setEffectsEnabled(true);

    openForm(page, QStringLiteral("register"));
    layOut();
    QVERIFY(content->running());
    const int shown = content->height();
    // No frame has run yet, so the card still stands at the password form's height although its
    // target is the registration form's.
    QCOMPARE(shown, passwordHeight);
    // From registration this takes two taps, through login to reset, with no layout between them.
    // The passing password form must not become the target.
    openForm(page, QStringLiteral("reset"));
    layOut();
    // It goes on from the height on screen, towards the reset form, not the registration form.
    QVERIFY(content->running());
    QCOMPARE(content->height(), shown);
    QTRY_VERIFY(!page->animating());
    QCOMPARE(content->height(), resetHeight);
    verifyCardHoldsTheForm(page);

    // Switching the effects off during a resize ends it at once.
    openForm(page, QStringLiteral("code"));
    layOut();
    QVERIFY(content->running());
    MotionPolicy::instance().setEffectsEnabled(false);
    // Checked before any event is processed, so the switch has to reach the running animation
    // within the call itself. The layout of the last frame follows in layOut().
    QVERIFY(!content->running());
    layOut();
    verifyCardHoldsTheForm(page);
}

void TestSignInScreen::logoFollowsTheWindowHeight_data()
{
    QTest::addColumn<bool>("effects");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("logoWidth");
    // The last column is the logo's width after the resize: 200 below a window height of 760, 300
    // from 760 upwards. The rows for 760 and 759 pin the edge from both sides, the second with a
    // change of a single pixel.
    QTest::newRow("shorter than 760") << true << 900 << 720 << 200;
    QTest::newRow("taller again") << true << 720 << 900 << 300;
    QTest::newRow("760 is tall") << true << 720 << 760 << 300;
    QTest::newRow("759 is short") << true << 760 << 759 << 200;
    QTest::newRow("effects off, shorter") << false << 900 << 720 << 200;
    QTest::newRow("effects off, taller") << false << 720 << 900 << 300;
}

void TestSignInScreen::logoFollowsTheWindowHeight()
{
    QFETCH(bool, effects);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, logoWidth);
    tst::ScreenRig rig({.signedIn = false, .size = QSize(1280, from)});
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    auto* page = rig.show(new AuthScreen([] {}));
    auto* logo = page->findChild<QLabel*>("login-logo");
    // The first size is taken at once, not animated to.
    QVERIFY(!page->animating());
    // The device-independent size is the pixmap's size divided by its pixel ratio, so 200 and 300
    // hold on high-density screens too.
    QCOMPARE(logo->pixmap().deviceIndependentSize().width(), from < 760 ? 200.0 : 300.0);

    // changeDuringAResizeEndsAtTheNewForm ends with the effects switched off on the shared policy,
    // so each row sets the switch it needs before the resize.
    MotionPolicy::instance().setEffectsEnabled(effects);
    rig.window().resize(1280, to);
    layOut();
    // Makes sure the new height has arrived at the page. Otherwise the checks on animating() could
    // be answered for the old size.
    QCOMPARE(page->height(), to);
    if (effects) {
        QVERIFY(page->animating());
        QTRY_VERIFY(!page->animating());
        // One more layout pass, since the animation's last frame changes sizes that are only
        // applied with the next posted events.
        layOut();
    } else {
        QVERIFY(!page->animating());
    }
    QCOMPARE(logo->pixmap().deviceIndependentSize().width(), qreal(logoWidth));
    // The picture and its label are checked separately: a label that kept its old width would
    // leave a wrong gap or cut the picture off.
    QCOMPARE(logo->width(), logoWidth);
    // Nothing overlaps the logo, and the form still fits without a scroll bar.
    auto* title = page->findChild<QWidget*>("login-title");
    // Strictly less, because bottom() is the last row the logo itself occupies. As with the card
    // and its links, the comparison needs both widgets under one parent.
    QVERIFY(logo->geometry().bottom() < title->geometry().top());
    QVERIFY(logo->geometry().top() >= 0);
    verifyCardHoldsTheForm(page);
}

// Supplies main(), with the application object the widgets need. The include after it is required
// because a Q_OBJECT class declared in a .cpp file gets its meta-object code from that generated
// file.
QTEST_MAIN(TestSignInScreen)
#include "tst_sign_in_screen.moc"
