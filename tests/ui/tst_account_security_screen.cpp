// The account security page on the screen rig against the fake panel: the rows for each kind of
// account, copying the system ID, the username, e-mail and password forms, unbinding Telegram, and
// failures that keep what was typed and what was shown.
#include "l10n/locale_controller.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/screens/account/account_form_dialog.h"
#include "ui/screens/account/account_security_controller.h"
#include "ui/screens/account/account_security_screen.h"
#include "ui/theme/app_fonts.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/styled_label.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

using tst::PanelReply;

namespace {

// The GET behind the page's load. Tests count its calls to tell a reload from an answer shown in
// place, and replace its reply to break or stall the load.
const QString profileRoute = QStringLiteral("/guest/miniapp/account/profile");

struct Rig : tst::ScreenRig {
    // The Chinese default is why most expected texts in these tests are Chinese.
    explicit Rig(const QString& language = QStringLiteral("zh"), Options options = {})
        : ScreenRig(options)
    {
        // Awaited here so that the language is already in force when a test builds its page. The
        // base rig has to exist before this runs.
        tst::await(LocaleController::setCode(language));
    }
};

// A loaded machine may take a while; the helpers below give null when their wait ran out (the
// failed check inside a lambda returns from the lambda only), and every caller checks.
constexpr int wait = 30000;

// Shows a new page and waits for its controller to stop loading. A failed load ends the wait as
// well, so tests of the error state get their page from here too. A reply that never comes runs
// into the timeout and gives null.
AccountSecurityScreen* openPage(Rig& rig)
{
    auto* page = rig.show(new AccountSecurityScreen);
    // The QTRY macros leave the enclosing function with a bare return, which would not compile in
    // a function that returns a pointer. The lambda takes that return, and the check after it
    // turns the failure into null.
    [&] { QTRY_VERIFY_WITH_TIMEOUT(!page->controller().loading(), wait); }();
    if (QTest::currentTestFailed())
        return nullptr;
    rig.settle();
    return page;
}

QString value(QWidget* page, const char* key)
{
    auto* l = page->findChild<QLabel*>(QString::fromLatin1(key) + QStringLiteral("-value"));
    return l ? l->text() : QStringLiteral("<none>");
}

// Gives null when no such button exists below the root. Callers that activate the result directly
// rely on the button being there, shown or not.
ActionButton* button(QWidget* root, const char* key)
{
    return root->findChild<ActionButton*>(QString::fromLatin1(key));
}

// The action's label, or "<hidden>".
QString action(QWidget* page, const char* key)
{
    ActionButton* b = button(page, key);
    // isVisibleTo() looks at hiding between the button and the page, so the answer does not depend
    // on the window itself being on screen. An absent button and a hidden one read alike.
    return b && b->isVisibleTo(page) ? b->label() : QStringLiteral("<hidden>");
}

// Activates a row's action and waits until the top overlay is a form dialog. It takes whatever
// form is on top, so a form opened earlier must be gone from the overlays before the next call.
AccountFormDialog* openForm(Rig& rig, QWidget* page, const char* key)
{
    button(page, key)->activate();
    AccountFormDialog* dialog = nullptr;
    // The assignment is part of the condition: each poll casts the current top overlay again, and
    // the cast stays null while nothing, or another kind of overlay, is on top. The value that
    // ends the wait stays in the variable.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((dialog = qobject_cast<AccountFormDialog*>(rig.overlays().topContent())), wait); }();
    if (QTest::currentTestFailed())
        return nullptr;
    rig.settle();
    return dialog;
}

QLineEdit* input(AccountFormDialog* dialog, int index)
{
    return dialog->field(index)->input();
}

// Clears first because a form may open with a text in it, as the username form does with the
// present name. The new text then goes in as single key events, as a user would enter it.
void type(AccountFormDialog* dialog, int index, const QString& text)
{
    input(dialog, index)->clear();
    QTest::keyClicks(input(dialog, index), text);
}

// Submits without the pointer or the focus, so a refusal or a request follows from the form's
// contents alone.
void ok(AccountFormDialog* dialog)
{
    button(dialog, "acct-form-ok")->activate();
}

// A hidden line counts as no message. A text left in a hidden label therefore cannot satisfy a
// test that waits for a refusal.
QString formMessage(AccountFormDialog* dialog)
{
    auto* line = dialog->findChild<QLabel*>("acct-form-msg");
    return line && line->isVisibleTo(dialog) ? line->text() : QString();
}

} // namespace

// Each test builds its own rig, so the fake panel's account, its scripted answers and its request
// counts start afresh. State carried from one step to the next stays within one function.
class TestAccountSecurityScreen : public QObject {
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void followsTheLanguage();
    void copyId();
    void setUsername();
    void bindEmailWithCode();
    void changePassword_data();
    void changePassword();
    void unbindTelegram();
    void failedRequestKeepsEverything();
    void failedLoadOffersRetry();
    void failedUnbindAndFailedReload();
    void closedFormStillShowsTheChange();
    void formHintsFitAndRefusalMovesNothing_data();
    void formHintsFitAndRefusalMovesNothing();
    void gallery_data();
    void gallery();
};

// The profiles are raw JSON so that different spellings of one fact are covered: Telegram counts
// as bound through a numeric telegram_id in one row and through telegram_bound in another.
void TestAccountSecurityScreen::rows_data()
{
    QTest::addColumn<QByteArray>("profile");
    QTest::addColumn<QStringList>("values"); // id, username, e-mail, password, Telegram
    QTest::addColumn<QStringList>("actions");
    QTest::newRow("complete account") << QByteArray(
        R"({"account_id":"100017","username":"lumeno_user","email":"user@example.com",)"
        R"("has_password":1,"telegram_id":777})")
                                      << QStringList {"100017", "lumeno_user", "user@example.com", "已设置", "已绑定"}
                                      << QStringList {"复制", "修改", "换绑", "修改密码", "解绑"};
    QTest::newRow("made through Telegram")
        << QByteArray(R"({"account_id":"100018","username":"","email":"tg_777@telegram.invalid",)"
                      R"("has_password":0,"telegram_bound":1})")
        << QStringList {"100018", "未设置", "未绑定", "未设置", "已绑定"}
        << QStringList {"复制", "设置", "绑定", "设置密码", "<hidden>"};
    // The placeholder flag outweighs an address that looks ordinary, and it is understood as the
    // string "true". An absent has_password reads as a password that is set, and an empty ID shows
    // a dash with nothing to copy.
    QTest::newRow("placeholder flag, nothing bound")
        << QByteArray(R"({"account_id":"","username":"x_1","email":"a@b.cn","is_placeholder_email":"true"})")
        << QStringList {"—", "x_1", "未绑定", "已设置", "未绑定"}
        << QStringList {"<hidden>", "修改", "绑定", "修改密码", "<hidden>"};
}

void TestAccountSecurityScreen::rows()
{
    QFETCH(QByteArray, profile);
    QFETCH(QStringList, values);
    QFETCH(QStringList, actions);
    Rig rig;
    // The reply has to be in place before the page opens, since opening it is what sends the
    // request.
    rig.panel().reply("GET", profileRoute, rig.panel().ok(Json::parse(profile.toStdString())));
    auto* page = openPage(rig);
    QVERIFY(page);
    // The order matches the columns of the data: index 2 is the e-mail row in the keys, the values
    // and the actions. One key serves both the value label and the button.
    const char* keys[] = {"acct-copy-id", "acct-username", "acct-email", "acct-password", "acct-tg-unbind"};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(value(page, keys[i]), values[i]);
        QCOMPARE(action(page, keys[i]), actions[i]);
    }
    QVERIFY(!page->findChild<QLabel*>("acct-error")->isVisibleTo(page));
}

void TestAccountSecurityScreen::followsTheLanguage()
{
    Rig rig;
    // Without a password the row takes its other wording, so the switch is checked on texts that
    // depend on the account as well as on fixed ones.
    rig.panel().account.password.clear();
    auto* page = openPage(rig);
    QVERIFY(page);
    // The language changes while the page is open. The same page object must take the new texts,
    // because nothing here builds or loads it again.
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    rig.settle();
    QCOMPARE(page->findChild<QLabel*>("acct-hint")->text(),
        QStringLiteral("The System ID is generated by the system and never changes. You can sign in with System ID / "
                       "username / email + password."));
    QCOMPARE(value(page, "acct-password"), QStringLiteral("Not set"));
    QCOMPARE(action(page, "acct-password"), QStringLiteral("Set password"));
    QCOMPARE(action(page, "acct-email"), QStringLiteral("Change"));
    // Panel texts are not translated.
    QCOMPARE(value(page, "acct-username"), QStringLiteral("lumeno_user"));
}

void TestAccountSecurityScreen::copyId()
{
    Rig rig;
    auto* page = openPage(rig);
    QVERIFY(page);
    // Emptied first, so that an ID left over from elsewhere cannot make the comparison pass.
    QGuiApplication::clipboard()->clear();
    button(page, "acct-copy-id")->activate();
    // Compared without waiting: the copy has to be done by the time activate() returns. The snack
    // bar may come later and is polled for.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("100017"));
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("系统 ID 已复制"));
}

void TestAccountSecurityScreen::setUsername()
{
    Rig rig;
    auto& panel = rig.panel();
    auto* page = openPage(rig);
    QVERIFY(page);
    AccountFormDialog* dialog = openForm(rig, page, "acct-username");
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("修改用户名"));
    QCOMPARE(input(dialog, 0)->text(), QStringLiteral("lumeno_user"));
    // The field has the focus as soon as the form is open, so a user can type without moving to
    // it.
    QVERIFY(input(dialog, 0)->hasFocus());

    // Five digits satisfy the length of 3 to 24 and the allowed characters, but contain no letter.
    // That singles out the last part of the rule.
    type(dialog, 0, QStringLiteral("12345"));
    ok(dialog);
    QTRY_COMPARE(
        formMessage(dialog), QStringLiteral("用户名需 3-24 位，只能包含字母、数字、下划线，且至少包含一个字母"));
    // The form refuses the name by itself: the panel must not have seen a request.
    QCOMPARE(panel.count("POST", "/guest/miniapp/account/username"), 0);

    // Blanks around the name are trimmed before it is checked and sent, so "  new_name1 " reaches
    // the panel as "new_name1".
    type(dialog, 0, QStringLiteral("  new_name1 "));
    ok(dialog);
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("用户名已保存"));
    QCOMPARE(panel.requestsTo("/guest/miniapp/account/username").size(), 1);
    QCOMPARE(panel.last().text("username"), QStringLiteral("new_name1"));
    QVERIFY(!rig.overlays().isOpen(dialog));
    // The answer is the profile: shown at once, without loading it again.
    QCOMPARE(value(page, "acct-username"), QStringLiteral("new_name1"));
    // The one GET is the load from opening the page. A second would mean that saving had reloaded
    // the profile.
    QCOMPARE(panel.count("GET", profileRoute), 1);
}

void TestAccountSecurityScreen::bindEmailWithCode()
{
    Rig rig;
    auto& panel = rig.panel();
    // A placeholder address puts the account in the unbound state, which gives the row and the
    // dialog their binding texts.
    panel.account.email = QStringLiteral("tg_777@telegram.invalid");
    auto* page = openPage(rig);
    QVERIFY(page);
    QCOMPARE(action(page, "acct-email"), QStringLiteral("绑定"));
    AccountFormDialog* dialog = openForm(rig, page, "acct-email");
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), QStringLiteral("绑定邮箱"));
    // Masked before comparing, so the field may carry further input hints without failing the
    // test.
    QCOMPARE(input(dialog, 0)->inputMethodHints() & Qt::ImhEmailCharactersOnly, Qt::ImhEmailCharactersOnly);
    QCOMPARE(input(dialog, 1)->inputMethodHints() & Qt::ImhDigitsOnly, Qt::ImhDigitsOnly);
    ActionButton* send = button(dialog, "acct-send-code");

    // This address has an @ but no dot in its domain, and the form turns it down with its own
    // message.
    type(dialog, 0, QStringLiteral("new@example"));
    send->activate();
    QTRY_COMPARE(formMessage(dialog), QStringLiteral("请输入有效邮箱"));

    // The answer is held back for 300 ms so that the time in which the code is being sent can be
    // observed. Without the delay the disabled button could come and go between two polls.
    panel.script("POST", "/guest/miniapp/account/email/send-code", {panel.ok(true).after(300)});
    type(dialog, 0, QStringLiteral(" new@example.com "));
    send->activate();
    QTRY_VERIFY(!send->isEnabled());
    // A second press while the first request is out. It must be ignored, which the request count
    // of 1 below confirms.
    send->activate();
    QTRY_COMPARE(formMessage(dialog), QStringLiteral("验证码已发送到新邮箱，5 分钟内有效"));
    // Checked right after the message appears: the button has to be usable again by then, so that
    // another code can be asked for.
    QVERIFY(send->isEnabled());
    QCOMPARE(panel.count("POST", "/guest/miniapp/account/email/send-code"), 1);
    QCOMPARE(panel.last().text("new_email"), QStringLiteral("new@example.com"));

    // One digit short of the six required. The refusal leaves the dialog open, and the corrected
    // code is typed into the same field.
    type(dialog, 1, QStringLiteral("12345"));
    ok(dialog);
    QTRY_COMPARE(formMessage(dialog), QStringLiteral("请输入 6 位验证码"));
    type(dialog, 1, QStringLiteral("123456"));
    ok(dialog);
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("邮箱已绑定"));
    // The whole body is compared, which fixes the names and order of the fields. The address goes
    // out trimmed here too, as it did when the code was sent.
    QCOMPARE(panel.last().body, QByteArray(R"({"new_email":"new@example.com","code":"123456"})"));
    QCOMPARE(value(page, "acct-email"), QStringLiteral("new@example.com"));
    QCOMPARE(action(page, "acct-email"), QStringLiteral("换绑"));
}

// The typed list holds one text per field in the form's order: old, new and repeated password, or
// just the last two when there is no password yet. Its length also tells the test how many fields
// to expect.
void TestAccountSecurityScreen::changePassword_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("toast");
    // Unlike a username or an e-mail address, a password is sent with its blanks: " new pass " has
    // to arrive with both outer ones.
    QTest::newRow("change, blanks kept") << "password123"
                                         << "修改密码" << QStringList {"password123", " new pass ", " new pass "}
                                         << QByteArray(R"({"old_password":"password123","new_password":" new pass "})")
                                         << "密码已修改";
    // An account without a password is not asked for an old one, and the body must leave
    // old_password out instead of sending it empty.
    QTest::newRow("first password") << ""
                                    << "设置密码" << QStringList {"first-pass", "first-pass"}
                                    << QByteArray(R"({"new_password":"first-pass"})")
                                    << "密码已设置，可用系统 ID / 用户名 + 密码登录";
}

void TestAccountSecurityScreen::changePassword()
{
    QFETCH(QString, current);
    QFETCH(QString, title);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, body);
    QFETCH(QString, toast);
    Rig rig;
    auto& panel = rig.panel();
    panel.account.password = current;
    auto* page = openPage(rig);
    QVERIFY(page);
    AccountFormDialog* dialog = openForm(rig, page, "acct-password");
    QVERIFY(dialog);
    QCOMPARE(dialog->title(), title);
    // Together the two checks pin the number of fields, since field() gives null past the end. For
    // a change, index 2 exists and index 3 does not; for a first password the limit is one lower.
    QVERIFY(dialog->field(typed.size() - 1));
    QVERIFY(!dialog->field(typed.size()));
    for (int i = 0; i < typed.size(); ++i) {
        QCOMPARE(input(dialog, i)->echoMode(), QLineEdit::Password);
        type(dialog, i, typed[i]);
    }
    ok(dialog);
    QTRY_COMPARE(rig.snackBars().currentText(), toast);
    QCOMPARE(panel.last().body, body);
    // Both rows end in the same state: the password is set and the action offers to change it,
    // whichever form led there.
    QCOMPARE(value(page, "acct-password"), QStringLiteral("已设置"));
    QCOMPARE(action(page, "acct-password"), QStringLiteral("修改密码"));
}

void TestAccountSecurityScreen::unbindTelegram()
{
    Rig rig;
    auto& panel = rig.panel();
    // The rig's account also has an e-mail and a password, so unbinding is offered here.
    panel.account.telegramId = 777;
    auto* page = openPage(rig);
    QVERIFY(page);
    QCOMPARE(value(page, "acct-tg-unbind"), QStringLiteral("已绑定"));

    button(page, "acct-tg-unbind")->activate();
    QTRY_VERIFY(rig.overlays().topContent());
    rig.settle();
    QWidget* confirm = rig.overlays().topContent();
    // The confirmation opens with the focus on cancel, so a confirm key pressed too early does not
    // unbind.
    QVERIFY(confirm->findChild<QWidget*>("acct-unbind-cancel")->hasFocus());
    // The button is looked up as a plain widget and cast without a check, so this object name must
    // belong to a TvTap.
    static_cast<TvTap*>(confirm->findChild<QWidget*>("acct-unbind-cancel"))->activate();
    // The first confirmation has to be gone before the second is opened. Otherwise the wait for a
    // top overlay below would be met by the old one.
    QTRY_VERIFY(!rig.overlays().isOpen(confirm));
    rig.settle();
    QCOMPARE(panel.count("POST", "/guest/miniapp/tg/unbind"), 0);

    button(page, "acct-tg-unbind")->activate();
    QTRY_VERIFY(rig.overlays().topContent());
    static_cast<TvTap*>(rig.overlays().topContent()->findChild<QWidget*>("acct-unbind-ok"))->activate();
    QTRY_COMPARE(rig.snackBars().currentText(), QStringLiteral("已解绑 Telegram"));
    QCOMPARE(panel.count("POST", "/guest/miniapp/tg/unbind"), 1);
    // Unbinding loads the profile again, unlike saving a username: the first GET came from opening
    // the page, the second follows the POST.
    QTRY_COMPARE(panel.count("GET", profileRoute), 2);
    QTRY_COMPARE(value(page, "acct-tg-unbind"), QStringLiteral("未绑定"));
    QCOMPARE(action(page, "acct-tg-unbind"), QStringLiteral("<hidden>"));
}

void TestAccountSecurityScreen::failedRequestKeepsEverything()
{
    Rig rig;
    auto& panel = rig.panel();
    // This reply stands for the route until resetRoutes() below, in contrast to script(), whose
    // answers are used up one after another.
    panel.reply("POST", "/guest/miniapp/account/username", panel.fail(QStringLiteral("用户名已被占用"), 500));
    auto* page = openPage(rig);
    QVERIFY(page);
    AccountFormDialog* dialog = openForm(rig, page, "acct-username");
    QVERIFY(dialog);
    type(dialog, 0, QStringLiteral("taken_name"));
    ok(dialog);
    QTRY_COMPARE(formMessage(dialog), QStringLiteral("用户名已被占用"));
    // Once the refusal is shown the form must be ready for another attempt, still open and with
    // the rejected name in its field.
    QVERIFY(!dialog->busy());
    QVERIFY(rig.overlays().isOpen(dialog));
    QCOMPARE(input(dialog, 0)->text(), QStringLiteral("taken_name"));
    QCOMPARE(value(page, "acct-username"), QStringLiteral("lumeno_user"));
    // A refusal inside a form is told on the form's message line, not in a snack bar as well.
    QCOMPARE(rig.snackBars().currentText(), QString());

    // Corrected and sent again from the same dialog.
    panel.resetRoutes();
    type(dialog, 0, QStringLiteral("free_name"));
    ok(dialog);
    QTRY_COMPARE(value(page, "acct-username"), QStringLiteral("free_name"));
}

void TestAccountSecurityScreen::failedLoadOffersRetry()
{
    Rig rig;
    auto& panel = rig.panel();
    // The connection closes without an answer, so there is no text from the panel to show and the
    // page falls back on its general message.
    panel.reply("GET", profileRoute, PanelReply::close());
    auto* page = openPage(rig);
    QVERIFY(page);
    auto* error = page->findChild<QLabel*>("acct-error");
    QCOMPARE(error->text(), QStringLiteral("操作失败，请稍后重试"));
    QVERIFY(error->isVisibleTo(page));
    ActionButton* retry = button(page, "acct-retry");
    QVERIFY(retry->isVisibleTo(page));
    // With the card hidden, retry takes the focus, so the page can be used from the keyboard or a
    // remote at once.
    QVERIFY(retry->hasFocus());
    // Nothing has been loaded yet, so there is no old content to keep. A reload that fails later
    // leaves the card in place, as failedUnbindAndFailedReload() checks.
    QVERIFY(!page->findChild<QWidget*>("acct-card")->isVisibleTo(page));
    panel.resetRoutes();
    retry->activate();
    QTRY_COMPARE(value(page, "acct-username"), QStringLiteral("lumeno_user"));
    QTRY_VERIFY(page->findChild<QWidget*>("acct-card")->isVisibleTo(page));
    QVERIFY(!error->isVisibleTo(page));
    QVERIFY(!retry->isVisibleTo(page));
}

void TestAccountSecurityScreen::failedUnbindAndFailedReload()
{
    Rig rig;
    auto& panel = rig.panel();
    panel.account.telegramId = 777;
    // One scripted failure: the first unbind uses it up, and the second gets the fake panel's
    // normal answer.
    panel.script("POST", "/guest/miniapp/tg/unbind", {panel.fail(QStringLiteral("请稍后再试"), 500)});
    auto* page = openPage(rig);
    QVERIFY(page);
    auto* error = page->findChild<QLabel*>("acct-error");
    // Opens the confirmation and accepts it. The result tells the caller whether the overlay came
    // at all, since a failed check in the inner lambda would not end the test.
    auto unbind = [&] {
        button(page, "acct-tg-unbind")->activate();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(rig.overlays().topContent(), wait); }();
        if (QTest::currentTestFailed())
            return false;
        static_cast<TvTap*>(rig.overlays().topContent()->findChild<QWidget*>("acct-unbind-ok"))->activate();
        return true;
    };
    QVERIFY(unbind());
    QTRY_COMPARE(error->text(), QStringLiteral("请稍后再试"));
    QVERIFY(error->isVisibleTo(page));
    // A failure on the page is reported twice, in the error line and in a snack bar of the error
    // kind, because no form is open to show it.
    QCOMPARE(rig.snackBars().currentText(), QStringLiteral("请稍后再试"));
    QCOMPARE(rig.snackBars().currentKind(), SnackBarHost::Kind::error);
    QCOMPARE(value(page, "acct-tg-unbind"), QStringLiteral("已绑定"));

    // Unbound, but the profile does not come back: the old card stays under the error.
    rig.snackBars().clearAll();
    // Scripted after the page has loaded, so it is the reload following the second unbind that
    // meets this failure.
    panel.script("GET", profileRoute, {panel.fail(QStringLiteral("服务繁忙"), 500)});
    QVERIFY(unbind());
    QTRY_COMPARE(error->text(), QStringLiteral("服务繁忙"));
    // The fake panel's own record shows that the unbinding went through, although the page could
    // not fetch the result.
    QCOMPARE(panel.account.telegramId, 0);
    QVERIFY(page->findChild<QWidget*>("acct-card")->isVisibleTo(page));
    QCOMPARE(value(page, "acct-username"), QStringLiteral("lumeno_user"));
}

void TestAccountSecurityScreen::closedFormStillShowsTheChange()
{
    Rig rig;
    auto& panel = rig.panel();
    // The answer waits 300 ms, long enough to close the form while its request is still out.
    panel.script("POST", "/guest/miniapp/account/username",
        {PanelReply::json(200, Json {{"data", {{"account_id", "100017"}, {"username", "late_name"}}}}).after(300)});
    auto* page = openPage(rig);
    QVERIFY(page);
    AccountFormDialog* dialog = openForm(rig, page, "acct-username");
    QVERIFY(dialog);
    type(dialog, 0, QStringLiteral("late_name"));
    ok(dialog);
    // Cancelling before the request is under way would test an ordinary cancel instead.
    QTRY_VERIFY(dialog->busy());
    static_cast<TvTap*>(dialog->findChild<QWidget*>("acct-form-cancel"))->activate();
    QTRY_COMPARE(rig.overlays().count(), 0);
    // Closing the form does not withdraw the request. When the answer arrives the page takes the
    // new name from it, without the dialog.
    QTRY_COMPARE(value(page, "acct-username"), QStringLiteral("late_name"));
    rig.settle();
    // The snack bar for a saved name belongs to the open form; after a cancel the change appears
    // silently.
    QCOMPARE(rig.snackBars().currentText(), QString());
}

void TestAccountSecurityScreen::formHintsFitAndRefusalMovesNothing_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

// Every empty field shows its whole hint ("New password (at least 8 characters)"), and a refusal's
// message line was there already: the dialog does not grow and "确定" stays under the pointer.
void TestAccountSecurityScreen::formHintsFitAndRefusalMovesNothing()
{
    QFETCH(QString, language);
    Rig rig(language);
    // With a password set the form has its old-password field too, so the longest set of hints is
    // measured.
    rig.panel().account.password = QStringLiteral("old-secret");
    auto* page = openPage(rig);
    AccountFormDialog* dialog = openForm(rig, page, "acct-password");
    rig.settle();
    // The measurement means something as long as the fields draw their hints in this font and
    // size; a change there has to be repeated here.
    const QFontMetrics hint(AppFonts::font(AppFonts::body, 15));
    for (int i = 0; dialog->field(i); ++i) {
        TvField* field = dialog->field(i);
        QVERIFY2(hint.horizontalAdvance(field->label()) <= field->input()->width(), qPrintable(field->label()));
    }
    TvTap* okButton = button(dialog, "acct-form-ok");
    // Global coordinates also reveal a dialog that keeps its size but is moved or centred anew.
    const QPoint before = okButton->mapToGlobal(QPoint(0, 0));
    const QSize size = dialog->size();
    // The wanted size is compared besides the actual one, because a layout may ask for more room
    // before the dialog has been resized.
    const QSize wanted = dialog->sizeHint();
    // Submitted with the fields empty, which the form refuses by itself.
    ok(dialog);
    QTRY_VERIFY(!formMessage(dialog).isEmpty());
    rig.settle();
    QCOMPARE(dialog->sizeHint(), wanted);
    QCOMPARE(dialog->size(), size);
    QCOMPARE(okButton->mapToGlobal(QPoint(0, 0)), before);
}

void TestAccountSecurityScreen::gallery_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("zh") << "zh";
    QTest::newRow("en") << "en";
}

// Produces pictures of the page's states for viewing; the checks here mostly make sure that a
// state was reached before its shot. Each block has its own rig, which is destroyed before the
// next one starts.
void TestAccountSecurityScreen::gallery()
{
    QFETCH(QString, language);
    {
        Rig rig(language);
        rig.panel().account.telegramId = 777;
        auto* page = openPage(rig);
        QVERIFY(page);
        QTest::qWait(400);
        rig.shot("account-security-" + language);
        AccountFormDialog* dialog = openForm(rig, page, "acct-email");
        QVERIFY(dialog);
        type(dialog, 0, QStringLiteral("new@example.com"));
        button(dialog, "acct-send-code")->activate();
        QTRY_VERIFY(!formMessage(dialog).isEmpty());
        QTest::qWait(400);
        rig.shot("account-security-email-form-" + language);
        dialog->close();
        // The next form is of the same type, so openForm() could mistake a dialog that is still
        // closing for the new one. Waiting for an empty overlay host rules that out.
        QTRY_COMPARE(rig.overlays().count(), 0);
        dialog = openForm(rig, page, "acct-password");
        QVERIFY(dialog);
        // Seven characters in the second field while the others stay empty: whichever rule refuses
        // first, a message appears for the picture.
        type(dialog, 1, QStringLiteral("1234567"));
        ok(dialog);
        QTRY_VERIFY(!formMessage(dialog).isEmpty());
        QTest::qWait(400);
        rig.shot("account-security-password-form-" + language);
        dialog->close();
        QTRY_COMPARE(rig.overlays().count(), 0);
        button(page, "acct-tg-unbind")->activate();
        QTest::qWait(400);
        rig.shot("account-security-unbind-" + language);
    }
    {
        // A narrow window, an account made through Telegram and a long address.
        Rig rig(language, {.size = QSize(480, 720)});
        rig.panel().account.username.clear();
        rig.panel().account.password.clear();
        rig.panel().account.telegramId = 777;
        rig.panel().account.email = QStringLiteral("a.very.long.mailbox.name.for.testing@subdomain.example.com");
        auto* page = openPage(rig);
        QVERIFY(page);
        rig.shot("account-security-narrow-" + language);
        QVERIFY(openForm(rig, page, "acct-username"));
        QTest::qWait(400);
        rig.shot("account-security-username-form-" + language);
    }
    {
        Rig rig(language);
        // The request stays unanswered and the page remains in its loading state. openPage() would
        // wait for the end of loading and fail, so the page is shown directly.
        rig.panel().reply("GET", profileRoute, PanelReply::hang());
        rig.show(new AccountSecurityScreen);
        QTest::qWait(300);
        rig.shot("account-security-loading-" + language);
    }
    Rig rig(language);
    rig.panel().reply("GET", profileRoute, PanelReply::close());
    QVERIFY(openPage(rig));
    rig.shot("account-security-error-" + language);
}

// The class is declared in a .cpp file, so its generated meta-object code has to be included below
// it.
QTEST_MAIN(TestAccountSecurityScreen)
#include "tst_account_security_screen.moc"
