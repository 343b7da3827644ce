/*
 * Feeds panel answers into the small result records and checks what each one makes of them:
 * whether a sign-in carries credentials, whether a checkout leads to a payment address or is
 * already done, whether an order is paid or cancelled, and which TV a scan names. The tables mix
 * proper answers with missing fields and wrong types; the matching test parses one row and
 * compares the getters. The remaining two tests send calls through the API to a fake panel, to
 * follow real calls up to the caller or the user's text.
 */
#include "l10n/locale_controller.h"
#include "panel/checkout_result.h"
#include "panel/error_text.h"
#include "panel/order_check.h"
#include "panel/sign_in_result.h"
#include "panel/tv_login_scan.h"
#include "panel/v2board_api.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"

#include <QTest>

using tst::FakePanel;
using tst::PanelReply;

// The small records that read one panel answer for a screen.
class TestAnswerRecords : public QObject {
    Q_OBJECT

private slots:
    void signIn_data();
    void signIn();
    void resetAnsweredTrueIsASuccessWithoutSignIn();
    void checkout_data();
    void checkout();
    void orderCheck_data();
    void orderCheck();
    void tvLoginScan_data();
    void tvLoginScan();
    void wrongShapeReachesTheUserAsAUserText();
};

// One non-empty text, token or auth data, is enough to sign in. Missing or misshapen data gives
// empty texts and no exception.
void TestAnswerRecords::signIn_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("authData");
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("both") << R"({"data":{"token":"t1","auth_data":"Bearer a1","is_admin":0}})"
                          << "t1"
                          << "Bearer a1" << true;
    QTest::newRow("auth data only") << R"({"data":{"auth_data":"jwt"}})"
                                    << ""
                                    << "jwt" << true;
    // A number is taken as its text, so 123 becomes "123" and counts as a token.
    QTest::newRow("token as a number") << R"({"data":{"token":123}})"
                                       << "123"
                                       << "" << true;
    // Fields that are present but empty count like missing ones.
    QTest::newRow("empty texts") << R"({"data":{"token":"","auth_data":""}})"
                                 << ""
                                 << "" << false;
    // Only an object can hold credentials, yet a bare true is no error here: a password reset is
    // answered this way.
    QTest::newRow("data true") << R"({"data":true})"
                               << ""
                               << "" << false;
    QTest::newRow("data a text") << R"({"data":"ok"})"
                                 << ""
                                 << "" << false;
    QTest::newRow("no data") << R"({"status":"success"})"
                             << ""
                             << "" << false;
}

void TestAnswerRecords::signIn()
{
    QFETCH(QString, answer);
    QFETCH(QString, token);
    QFETCH(QString, authData);
    QFETCH(bool, signsIn);
    const SignInResult result = SignInResult::fromAnswer(tst::parsedJson(answer));
    QCOMPARE(result.token(), token);
    QCOMPARE(result.authData(), authData);
    QCOMPARE(result.signsIn(), signsIn);
}

void TestAnswerRecords::resetAnsweredTrueIsASuccessWithoutSignIn()
{
    // The panel answers a reset with {"data": true}: a success that signs nobody in.
    FakePanel panel;
    tst::PanelSession session(panel, false);
    const SignInResult reset = tst::await(session.api().forgetPassword(panel.account.email, "123456", "password1"));
    QVERIFY(!reset.signsIn());
    // A registration signs the user in.
    const SignInResult registered
        = tst::await(session.api().registerAccount("new.user@example.com", "password1", "123456", ""));
    // Both calls return the same type, so a caller has to ask signsIn() and cannot take a success
    // as a sign-in.
    QVERIFY(registered.signsIn());
}

// The outcome follows from data, in rows with type and in rows without it. An answer can also be
// neither: no address to open and not completed.
void TestAnswerRecords::checkout_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("url"); // "-" for none
    QTest::addColumn<bool>("completed");
    QTest::newRow("payment page") << R"({"type":1,"data":"https://pay.example/p?x=1"})"
                                  << "https://pay.example/p?x=1" << false;
    QTest::newRow("plain http page") << R"({"data":"http://pay.example"})"
                                     << "http://pay.example" << false;
    // Besides web pages, addresses that open a payment app are passed on.
    QTest::newRow("alipay app") << R"({"data":"alipays://platformapi/startapp"})"
                                << "alipays://platformapi/startapp" << false;
    QTest::newRow("wechat app") << R"({"data":"weixin://wxpay/bizpayurl"})"
                                << "weixin://wxpay/bizpayurl" << false;
    // The scheme is compared with its case, so capitals do not match.
    QTest::newRow("scheme in capitals is refused") << R"({"data":"HTTPS://pay.example"})"
                                                   << "-" << false;
    // A text without a known scheme gives no address, and being a text it is no sign of payment
    // either.
    QTest::newRow("another text") << R"({"data":"二维码内容"})"
                                  << "-" << false;
    QTest::newRow("paid from the balance") << R"({"type":-1,"data":true})"
                                           << "-" << true;
    QTest::newRow("the number 1") << R"({"data":1})"
                                  << "-" << true;
    // Compared as a number, so 1.0 is as good as 1.
    QTest::newRow("1.0") << R"({"data":1.0})"
                         << "-" << true;
    QTest::newRow("false") << R"({"data":false})"
                           << "-" << false;
    QTest::newRow("the number 0") << R"({"data":0})"
                                  << "-" << false;
    QTest::newRow("no data") << R"({"type":0})"
                             << "-" << false;
}

void TestAnswerRecords::checkout()
{
    QFETCH(QString, answer);
    QFETCH(QString, url);
    QFETCH(bool, completed);
    const CheckoutResult result = CheckoutResult::fromAnswer(tst::parsedJson(answer));
    // "-" stands for an absent address, which keeps it apart from an empty one.
    QCOMPARE(result.paymentUrl().value_or(QStringLiteral("-")), url);
    QCOMPARE(result.completed(), completed);
}

// Paid are 1, 3, their text forms and true; cancelled are 2 and its text form. The rest is
// neither, so an unclear answer is never read as paid. The description gives the value and, in
// brackets, its kind, which tells the number 1 from the text "1".
void TestAnswerRecords::orderCheck_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<QString>("described");
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("1") << R"({"data":1})" << true << "1 (number)" << false;
    QTest::newRow("3") << R"({"data":3})" << true << "3 (number)" << false;
    QTest::newRow("text 1") << R"({"data":"1"})" << true << "1 (text)" << false;
    QTest::newRow("text 3") << R"({"data":"3"})" << true << "3 (text)" << false;
    QTest::newRow("true") << R"({"data":true})" << true << "true (truth value)" << false;
    QTest::newRow("pending") << R"({"data":0})" << false << "0 (number)" << false;
    QTest::newRow("cancelled") << R"({"data":2})" << false << "2 (number)" << true;
    QTest::newRow("text 2") << R"({"data":"2"})" << false << "2 (text)" << true;
    // The fraction is not cut off: 2.5 turned into 2 would read as cancelled.
    QTest::newRow("2.5") << R"({"data":2.5})" << false << "2.5 (number)" << false;
    QTest::newRow("text 0") << R"({"data":"0"})" << false << "0 (text)" << false;
    // The text is compared as it stands; with the blank trimmed it would read as paid.
    QTest::newRow("text with blanks") << R"({"data":" 1"})" << false << " 1 (text)" << false;
    QTest::newRow("false") << R"({"data":false})" << false << "false (truth value)" << false;
    QTest::newRow("null") << R"({"data":null})" << false << "null (none)" << false;
}

void TestAnswerRecords::orderCheck()
{
    QFETCH(QString, answer);
    QFETCH(bool, paid);
    QFETCH(QString, described);
    QFETCH(bool, cancelled);
    const OrderCheck check = OrderCheck::fromAnswer(tst::parsedJson(answer));
    // Both flags are compared in each row, so an order that came out as paid and cancelled at once
    // would fail.
    QCOMPARE(check.paid(), paid);
    QCOMPARE(check.cancelled(), cancelled);
    QCOMPARE(check.describe(), described);
}

// Missing or null data is accepted as a TV without a name, but data of another type than an object
// is refused with a TypeError.
void TestAnswerRecords::tvLoginScan_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("device"); // "TypeError" when the answer is refused
    QTest::newRow("named TV") << R"({"data":{"device_name":"客厅电视"}})"
                              << "客厅电视";
    QTest::newRow("name as a number") << R"({"data":{"device_name":5}})"
                                      << "5";
    QTest::newRow("no name") << R"({"data":{}})"
                             << "";
    QTest::newRow("no data") << R"({"status":"success"})"
                             << "";
    QTest::newRow("data null") << R"({"data":null})"
                               << "";
    // Stricter than the sign-in record, which takes the same answer as an empty result.
    QTest::newRow("data true") << R"({"data":true})"
                               << "TypeError";
    QTest::newRow("data a list") << R"({"data":[]})"
                                 << "TypeError";
}

void TestAnswerRecords::tvLoginScan()
{
    QFETCH(QString, answer);
    QFETCH(QString, device);
    // The exception comes from fromAnswer() itself, so these rows have no record whose name could
    // be compared.
    if (device == u"TypeError") {
        QVERIFY_THROWS_EXCEPTION(TypeError, TvLoginScan::fromAnswer(tst::parsedJson(answer)));
        return;
    }
    QCOMPARE(TvLoginScan::fromAnswer(tst::parsedJson(answer)).deviceName(), device);
}

void TestAnswerRecords::wrongShapeReachesTheUserAsAUserText()
{
    FakePanel panel;
    // An empty list where an object is expected, as in the "data a list" row, this time arriving
    // over the API.
    panel.reply("POST", "/user/tv-login/scan", PanelReply::json(200, Json {{"data", Json::array()}}));
    tst::PanelSession session(panel);
    tst::LogCapture log;
    // Keeps the exception alive after the catch block, so that one failure can be turned into text
    // twice.
    std::exception_ptr failure;
    try {
        tst::await(session.api().tvLoginScan("12345678"));
    } catch (...) {
        failure = std::current_exception();
    }
    QVERIFY(failure);
    tst::await(LocaleController::setCode(QStringLiteral("en")));
    // The text is made when errorText() is called, in the language set at that moment: the same
    // failure reads English here and Chinese below.
    QCOMPARE(errorText(failure), QStringLiteral("The server's answer could not be read"));
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    QCOMPARE(errorText(failure), QStringLiteral("服务器返回的数据无法识别"));
    // The detail goes to the log only.
    QVERIFY(log.contains(QStringLiteral("is not an object")));
    // The locale is shared by the process and this class has no cleanup(), so the test puts it
    // back itself.
    tst::await(LocaleController::setCode(QString()));
}

// No widgets are used, so a core application is enough; it still provides the event loop for
// await().
QTEST_GUILESS_MAIN(TestAnswerRecords)
#include "tst_answer_records.moc"
