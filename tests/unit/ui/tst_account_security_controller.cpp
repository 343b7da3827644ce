// The account security page's controller against the fake panel: which profiles may unbind
// Telegram, the checks made before any request, passwords sent as typed, one code request at a
// time, the texts of failures, and loads that keep or drop what they bring.
#include "l10n/locale_controller.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"
#include "ui/screens/account/account_security_controller.h"

#include <QTest>

using tst::FakePanel;
using tst::PanelReply;

namespace {

// A successful code request returns this text instead of an empty optional, so for sendBindCode a
// value alone does not mean failure; the tests compare the text.
const QString sent = QStringLiteral("验证码已发送到新邮箱，5 分钟内有效");

// Starts a task and lets it run on its own; the test looks at the controller meanwhile.
template <typename T>
std::shared_ptr<std::optional<T>> start(QCoro::Task<T> task)
{
    // The caller and the running coroutine share this slot, so it outlives whichever of them lets
    // go first. It stays empty until the task has ended.
    auto out = std::make_shared<std::optional<T>>();
    // The lambda captures nothing and takes the task and slot as parameters. Parameters are moved
    // into the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> into) -> QCoro::Task<> {
        // When T is itself an optional, the outer one says that the task ended and the inner one
        // holds its result; emplace keeps the two apart even if the result is empty.
        into->emplace(co_await std::move(t));
    }(std::move(task), out);
    return out;
}

// Stands for an empty optional in comparisons, so a mismatch prints readable text and an
// unexpected empty string still differs from no message.
const QString none = QStringLiteral("<none>");

QString shown(const std::optional<QString>& text)
{
    return text.value_or(none);
}

// Runs a load on its own; the flag turns true when it has ended.
std::shared_ptr<bool> startLoad(AccountSecurityController& c)
{
    // A task without a result has nothing to store, so a flag takes the place of the optional used
    // in start().
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<> t, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        co_await std::move(t);
        *flag = true;
    }(c.load(), done);
    return done;
}

// The panel client aimed at the fake panel, with the texts in Chinese.
struct Session : tst::PanelSession {
    // The panel is held by reference outside the session, so each test declares it first and it is
    // destroyed last.
    explicit Session(FakePanel& panel)
        : PanelSession(panel)
    {
        // The expected messages in these tests are Chinese literals, so the language must be in
        // place before a controller produces any text.
        tst::await(LocaleController::setCode(QStringLiteral("zh")));
    }
};

// Counts changes only: the profile load is a GET and does not disturb the number.
int posts(FakePanel& panel)
{
    int n = 0;
    for (const auto& r : panel.requests())
        n += r.method == u"POST";
    return n;
}

} // namespace

// Each test builds its own panel, session and controller in that order, so no profile, route or
// request count carries over between tests or data rows.
class TestAccountSecurityController : public QObject {
    Q_OBJECT

private slots:
    void unbindOffered_data();
    void unbindOffered();
    void refusedBeforeAnyRequest_data();
    void refusedBeforeAnyRequest();
    void acceptedAndSentTrimmed();
    void passwordsSentAsTyped_data();
    void passwordsSentAsTyped();
    void sendCodeOneAtATime();
    void failureTexts_data();
    void failureTexts();
    void failedLoadKeepsTheProfile();
    void loadOlderThanAChangeIsDropped();
    void unbindReloads();
    void failedUnbindShowsAboveTheCard();
};

void TestAccountSecurityController::unbindOffered_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<qint64>("telegramId");
    QTest::addColumn<bool>("offered");
    QTest::newRow("bound, real e-mail") << "user@example.com" << qint64(777) << true;
    // Bound, yet not offered: an address of this form does not count as a real e-mail, just like
    // the empty one below.
    QTest::newRow("bound, placeholder e-mail") << "tg_777@telegram.invalid" << qint64(777) << false;
    // Same address in other capitals, so the placeholder check must ignore case in both the name
    // and the domain.
    QTest::newRow("bound, placeholder in capitals") << "TG_777@Telegram.INVALID" << qint64(777) << false;
    QTest::newRow("bound, no e-mail") << "" << qint64(777) << false;
    QTest::newRow("not bound") << "user@example.com" << qint64(0) << false;
}

void TestAccountSecurityController::unbindOffered()
{
    QFETCH(QString, email);
    QFETCH(qint64, telegramId);
    QFETCH(bool, offered);
    FakePanel panel;
    panel.account.email = email;
    panel.account.telegramId = telegramId;
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());
    QVERIFY(c.profile());
    // Being bound is checked apart from the offer: the placeholder rows must read as bound and
    // still give no unbind button.
    QCOMPARE(c.profile()->telegramBound(), telegramId > 0);
    QCOMPARE(c.unbindOffered(), offered);
}

void TestAccountSecurityController::refusedBeforeAnyRequest_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("message");
    const QString badName = QStringLiteral("用户名需 3-24 位，只能包含字母、数字、下划线，且至少包含一个字母");
    // Two and 25 characters are the nearest lengths outside the allowed 3 to 24.
    QTest::newRow("name of two") << "username" << QStringList {"ab"} << badName;
    QTest::newRow("name of 25") << "username" << QStringList {QString(25, u'a')} << badName;
    // Length and characters are fine here; what fails is the demand for at least one letter. The
    // underscore row below fails for the same reason.
    QTest::newRow("digits only") << "username" << QStringList {"12345"} << badName;
    QTest::newRow("underscores only") << "username" << QStringList {"_____"} << badName;
    QTest::newRow("blank inside a name") << "username" << QStringList {"ab cd"} << badName;
    QTest::newRow("not an address") << "bind" << QStringList {"user.example.com", "123456"} << "请输入有效邮箱";
    QTest::newRow("code of 5") << "bind" << QStringList {"new@example.com", "12345"} << "请输入 6 位验证码";
    QTest::newRow("code of 7") << "bind" << QStringList {"new@example.com", "1234567"} << "请输入 6 位验证码";
    QTest::newRow("code with a letter") << "bind" << QStringList {"new@example.com", "12a456"} << "请输入 6 位验证码";
    // Six characters that Unicode also classes as digits, so a check by QChar::isDigit would let
    // them through; the code must be ASCII digits.
    QTest::newRow("full-width digits") << "bind" << QStringList {"new@example.com", "１２３４５６"}
                                       << "请输入 6 位验证码";
    // The address has an @ but no dot in its domain. Sending a code applies the same address rule
    // as binding.
    QTest::newRow("code not sent to a bad address") << "send" << QStringList {"new@example"} << "请输入有效邮箱";
    QTest::newRow("old password missing")
        << "password" << QStringList {"", "newpass123", "newpass123"} << "请输入旧密码";
    // Both new entries match, so the length is the sole reason for refusal.
    QTest::newRow("new of 7") << "password" << QStringList {"password123", "1234567", "1234567"} << "新密码至少 8 位";
    QTest::newRow("confirmation differs")
        << "password" << QStringList {"password123", "newpass123", "newpass124"} << "两次输入的新密码不一致";
    // With its blank the new password has eight characters and passes the length check, then
    // differs from the confirmation. Trimming would make both seven long and bring up the length
    // message instead.
    QTest::newRow("blanks make no old password")
        << "password" << QStringList {"password123", "1234567 ", "1234567"} << "两次输入的新密码不一致";
}

void TestAccountSecurityController::refusedBeforeAnyRequest()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, texts);
    QFETCH(QString, message);
    FakePanel panel;
    Session session(panel);
    AccountSecurityController c;
    // The profile is loaded first, as on the page, so a refusal comes from the input and not from
    // a missing profile.
    tst::await(c.load());
    std::optional<QString> refusal;
    if (operation == u"username")
        refusal = tst::await(c.saveUsername(texts[0]));
    else if (operation == u"bind")
        refusal = tst::await(c.bindEmail(texts[0], texts[1]));
    else if (operation == u"send")
        refusal = tst::await(c.sendBindCode(texts[0]));
    else
        refusal = tst::await(c.changePassword(true, texts[0], texts[1], texts[2]));
    QCOMPARE(refusal.value_or("<none>"), message);
    // The message alone would not prove a local check, since the panel could have refused too;
    // zero POSTs does.
    QCOMPARE(posts(panel), 0);
}

void TestAccountSecurityController::acceptedAndSentTrimmed()
{
    FakePanel panel;
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());

    QCOMPARE(shown(tst::await(c.saveUsername("  ab_1c \t"))), none);
    // last() is the newest request, so it has to be read before the next operation sends another.
    QCOMPARE(panel.last().text("username"), QStringLiteral("ab_1c"));
    QCOMPARE(c.profile()->username(), QStringLiteral("ab_1c"));

    QCOMPARE(tst::await(c.sendBindCode(" new@example.com ")).value_or("<none>"), sent);
    QCOMPARE(panel.last().text("new_email"), QStringLiteral("new@example.com"));
    // Both fields are trimmed before checking: with its blanks the code is eight characters long
    // and would fail the six-digit rule.
    QCOMPARE(shown(tst::await(c.bindEmail(" new@example.com ", " 123456 "))), none);
    // Compares the whole body byte for byte, so an extra field or another key order fails as well.
    QCOMPARE(panel.last().body, QByteArray(R"({"new_email":"new@example.com","code":"123456"})"));
    QCOMPARE(c.profile()->email(), QStringLiteral("new@example.com"));
    // Each change showed the panel's answer; nothing was loaded again.
    QCOMPARE(panel.count("GET", "/guest/miniapp/account/profile"), 1);
}

void TestAccountSecurityController::passwordsSentAsTyped_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("hadPassword");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("blanks kept") << " old pass " << true << " new pass "
                                 << QByteArray(R"({"old_password":" old pass ","new_password":" new pass "})");
    QTest::newRow("eight are enough") << "password123" << true << "12345678"
                                      << QByteArray(R"({"old_password":"password123","new_password":"12345678"})");
    // With no password set, the old_password key is left out of the body rather than sent empty.
    QTest::newRow("first password: no old one")
        << "" << false << "first-pass" << QByteArray(R"({"new_password":"first-pass"})");
}

void TestAccountSecurityController::passwordsSentAsTyped()
{
    QFETCH(QString, current);
    QFETCH(bool, hadPassword);
    QFETCH(QString, next);
    QFETCH(QByteArray, body);
    FakePanel panel;
    // An empty password makes the fake account one without a password, which is what the
    // hadPassword column expects from the loaded profile.
    panel.account.password = current;
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());
    QCOMPARE(c.profile()->hasPassword(), hadPassword);
    // The first argument decides whether an old password is demanded; with false, the empty
    // current text passes.
    QCOMPARE(shown(tst::await(c.changePassword(hadPassword, current, next, next))), none);
    QCOMPARE(panel.last().body, body);
    QCOMPARE(panel.account.password, next);
    // For the first-password row this turns from false to true without another load, so the next
    // change will ask for the old password.
    QVERIFY(c.profile()->hasPassword());
}

void TestAccountSecurityController::sendCodeOneAtATime()
{
    FakePanel panel;
    // The delayed answer holds the first request open long enough for the second press to fall
    // inside it.
    panel.script("POST", "/guest/miniapp/account/email/send-code", {panel.ok(true).after(300)});
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());

    auto first = start(c.sendBindCode("new@example.com"));
    // No event loop has run since the call, so the flag must be set before the task first
    // suspends; otherwise a quick second press would slip through.
    QVERIFY(c.sendingCode());
    // A second press while the first runs sends nothing and shows nothing.
    QCOMPARE(shown(tst::await(c.sendBindCode("new@example.com"))), none);
    // The answer needs a running event loop, which QTRY_VERIFY provides while it waits.
    QTRY_VERIFY(first->has_value());
    QVERIFY(!c.sendingCode());
    QCOMPARE(first->value().value_or("<none>"), sent);
    QCOMPARE(panel.count("POST", "/guest/miniapp/account/email/send-code"), 1);

    // Once it is over, every press asks again; a failure frees the button too.
    QCOMPARE(tst::await(c.sendBindCode("new@example.com")).value_or("<none>"), sent);
    panel.reply("POST", "/guest/miniapp/account/email/send-code", panel.fail("发送频繁，请稍后再试", 500));
    QCOMPARE(tst::await(c.sendBindCode("new@example.com")).value_or("<none>"), QStringLiteral("发送频繁，请稍后再试"));
    QVERIFY(!c.sendingCode());
    // Three requests from four presses: the first, the one after it ended and the failed one. The
    // press during the first is not among them.
    QCOMPARE(panel.count("POST", "/guest/miniapp/account/email/send-code"), 3);
}

void TestAccountSecurityController::failureTexts_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("answer"); // 0 the panel refuses, 1 the connection drops, 2 a 422 answer
    QTest::addColumn<QString>("text");
    QTest::newRow("panel's message") << "/guest/miniapp/account/username" << 0 << "用户名已被占用";
    // A dropped connection brings no message from the panel, so the general failure text appears.
    QTest::newRow("dropped connection") << "/guest/miniapp/account/username" << 1 << "操作失败，请稍后重试";
    QTest::newRow("wrong old password") << "/guest/miniapp/account/password" << 0 << "旧密码有误";
    // A 422 answer carries its message under a field name, here new_password, and that message
    // must still reach the user.
    QTest::newRow("validation") << "/guest/miniapp/account/password" << 2 << "密码必须大于8个字符";
    QTest::newRow("wrong code") << "/guest/miniapp/account/email/bind" << 0 << "邮箱验证码有误";
}

void TestAccountSecurityController::failureTexts()
{
    QFETCH(QString, route);
    QFETCH(int, answer);
    QFETCH(QString, text);
    FakePanel panel;
    if (answer == 0)
        panel.reply("POST", route, panel.fail(text, 500));
    else if (answer == 1)
        panel.reply("POST", route, PanelReply::close());
    else
        panel.reply("POST", route, panel.validation("new_password", text));
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());
    // Remembered before the attempt, to show that a failed change leaves the loaded profile as it
    // was.
    const QString before = c.profile()->username();
    std::optional<QString> failure;
    if (route.endsWith(u"username"))
        failure = tst::await(c.saveUsername("new_name"));
    else if (route.endsWith(u"password"))
        failure = tst::await(c.changePassword(true, "password123", "newpass123", "newpass123"));
    else
        failure = tst::await(c.bindEmail("new@example.com", "123456"));
    QCOMPARE(failure.value_or("<none>"), text);
    QCOMPARE(c.profile()->username(), before);
    // A refused change is the dialog's business, not the page's.
    QVERIFY(!c.error());
}

void TestAccountSecurityController::failedLoadKeepsTheProfile()
{
    FakePanel panel;
    panel.reply("GET", "/guest/miniapp/account/profile", PanelReply::close());
    Session session(panel);
    AccountSecurityController c;
    // A new controller counts as loading before load() is called, so the page never starts out
    // looking empty or failed.
    QVERIFY(c.loading());
    tst::await(c.load());
    QVERIFY(!c.loading());
    QVERIFY(!c.profile());
    QCOMPARE(c.error().value_or("<none>"), QStringLiteral("操作失败，请稍后重试"));

    // Drops the failing route so that the same controller can recover with a second load.
    panel.resetRoutes();
    tst::await(c.load());
    QVERIFY(c.profile());
    QVERIFY(!c.error());

    panel.reply("GET", "/guest/miniapp/account/profile", panel.fail("账号状态异常", 500));
    auto again = startLoad(c);
    // A load in progress keeps the card and clears the old error.
    QVERIFY(c.loading() && c.profile() && !c.error());
    QTRY_VERIFY(*again);
    QVERIFY(!c.loading());
    QCOMPARE(c.error().value_or("<none>"), QStringLiteral("账号状态异常"));
    // The failed reload left the earlier profile in place, next to the error.
    QCOMPARE(c.profile()->username(), panel.account.username);
}

void TestAccountSecurityController::loadOlderThanAChangeIsDropped()
{
    FakePanel panel;
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());
    // Holds a name that differs from the new one, so the last comparison would expose this answer
    // if it were applied.
    const Json old
        = Json {{"data", {{"account_id", "100017"}, {"username", "old_name"}, {"email", "user@example.com"}}}};
    panel.script("GET", "/guest/miniapp/account/profile", {PanelReply::json(200, old).after(400)});
    // The load has to start before the change: its answer then describes the account as it was
    // earlier.
    auto reload = startLoad(c);
    QCOMPARE(shown(tst::await(c.saveUsername("new_name"))), none);
    QCOMPARE(c.profile()->username(), QStringLiteral("new_name"));
    // The change already ends the loading state, although the older load is still waiting for its
    // answer.
    QVERIFY(!c.loading());
    // Proves the order the test depends on: had the load ended before the change, nothing would be
    // left to drop.
    QVERIFY(!*reload);
    // The older answer arrives after the change and is dropped.
    QTRY_VERIFY(*reload);
    QCOMPARE(c.profile()->username(), QStringLiteral("new_name"));
    QVERIFY(!c.loading());
}

void TestAccountSecurityController::unbindReloads()
{
    FakePanel panel;
    panel.account.telegramId = 777;
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());
    QVERIFY(c.unbindOffered());
    QCOMPARE(shown(tst::await(c.unbindTelegram())), none);
    // Looks up the unbind request by its path, because the reload that follows may already be the
    // newest request.
    QCOMPARE(panel.requestsTo("/guest/miniapp/tg/unbind").first().body, QByteArray("{}"));
    // The task may return before the reload reaches the panel, so the count is awaited: one GET
    // from the first load, one from the reload.
    QTRY_COMPARE(panel.count("GET", "/guest/miniapp/account/profile"), 2);
    // A counted request is not yet an applied answer; the profile is read once loading has ended.
    QTRY_VERIFY(!c.loading());
    QVERIFY(!c.profile()->telegramBound());
    QVERIFY(!c.unbindOffered());
}

void TestAccountSecurityController::failedUnbindShowsAboveTheCard()
{
    FakePanel panel;
    panel.account.telegramId = 777;
    panel.reply("POST", "/guest/miniapp/tg/unbind", panel.fail("请先绑定邮箱", 500));
    Session session(panel);
    AccountSecurityController c;
    tst::await(c.load());
    QCOMPARE(tst::await(c.unbindTelegram()).value_or("<none>"), QStringLiteral("请先绑定邮箱"));
    // The failure is both returned and kept as the page's error, unlike the refused changes in
    // failureTexts, which leave error() empty.
    QCOMPARE(c.error().value_or("<none>"), QStringLiteral("请先绑定邮箱"));
    QVERIFY(c.profile()->telegramBound());
    // Still the first load alone: a failed unbind does not reload, which could also have cleared
    // the error just shown.
    QCOMPARE(panel.count("GET", "/guest/miniapp/account/profile"), 1);
}

QTEST_MAIN(TestAccountSecurityController)
#include "tst_account_security_controller.moc"
