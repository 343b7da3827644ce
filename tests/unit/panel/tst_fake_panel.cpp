// The fake panel itself: later tests rely on it answering like a real panel.

#include "panel/http_attempt.h"
#include "support/fake_panel.h"
#include "support/test_helpers.h"

#include <QTest>

using tst::FakePanel;
using tst::PanelReply;

namespace {

// Sends one request straight to the panel's API address. A refusal such as 403 or 404 comes back
// as a response with its status instead of an exception, which the tests rely on. The content type
// is added to a POST on top of the headers the caller gave.
HttpResponse fetch(const FakePanel& panel, const QString& route, QByteArray method = "GET", QByteArray body = {},
    HttpHeaders headers = {})
{
    HttpAttemptOptions o;
    o.method = std::move(method);
    o.url = QUrl(panel.apiUrl(route));
    o.body = std::move(body);
    o.headers = std::move(headers);
    if (o.method == "POST")
        o.headers.emplaceBack("Content-Type", "application/json");
    return tst::await(httpAttempt(std::move(o)));
}

} // namespace

// Talks plain HTTP to the fake and compares raw statuses and bodies, so a mistake in the API
// classes cannot hide one in the fake.
class TestFakePanel : public QObject {
    Q_OBJECT

private slots:
    void answersInItsFlavour_data();
    void answersInItsFlavour();
    void signInIsChecked_data();
    void signInIsChecked();
    void scriptsComeBeforeTheHandler();
    void unexpectedRequestsAreRecorded();
    void unexpectedRequestsAreReported_data();
    void unexpectedRequestsAreReported();
    void subscriptionTokens();
};

// The two flavours differ in more than the envelope: the same refusal is a 500 in one and a 400 in
// the other, and a validation error carries either a general sentence or the field's own message.
// The flavour travels as an int, which needs no metatype declaration.
void TestFakePanel::answersInItsFlavour_data()
{
    QTest::addColumn<int>("flavour");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");

    const int v2 = int(FakePanel::Flavour::V2Board);
    const int xb = int(FakePanel::Flavour::Xboard);
    QTest::newRow("v2board success") << v2 << "/ok" << 200 << R"({"data":{"a":1}})";
    QTest::newRow("xboard success") << xb << "/ok" << 200
                                    << R"({"status":"success","message":"操作成功","data":{"a":1},"error":null})";
    QTest::newRow("v2board refusal") << v2 << "/fail" << 500 << R"({"message":"余额不足"})";
    QTest::newRow("xboard refusal") << xb << "/fail" << 400
                                    << R"({"status":"fail","message":"余额不足","data":null,"error":null})";
    QTest::newRow("v2board validation")
        << v2 << "/invalid" << 422
        << R"({"message":"The given data was invalid.","errors":{"email":["邮箱格式不正确"]}})";
    QTest::newRow("xboard validation") << xb << "/invalid" << 422
                                       << R"({"message":"邮箱格式不正确","errors":{"email":["邮箱格式不正确"]}})";
}

void TestFakePanel::answersInItsFlavour()
{
    QFETCH(int, flavour);
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QString, body);
    FakePanel panel {FakePanel::Flavour(flavour)};
    // The replies are built by the panel object itself, which is how one handler gives a different
    // body in each flavour.
    panel.reply("GET", "/ok", panel.ok(Json {{"a", 1}}));
    panel.reply("GET", "/fail", panel.fail("余额不足"));
    panel.reply("GET", "/invalid", panel.validation("email", "邮箱格式不正确"));
    const HttpResponse r = fetch(panel, route);
    QCOMPARE(r.status, status);
    // A text comparison, so the order of the keys and the absence of spaces count too.
    QCOMPARE(QString::fromUtf8(r.body), body);
    QCOMPARE(r.header("Content-Type"), QByteArray("application/json"));
}

void TestFakePanel::signInIsChecked_data()
{
    QTest::addColumn<int>("flavour");
    QTest::newRow("v2board") << int(FakePanel::Flavour::V2Board);
    QTest::newRow("xboard") << int(FakePanel::Flavour::Xboard);
}

void TestFakePanel::signInIsChecked()
{
    QFETCH(int, flavour);
    FakePanel panel {FakePanel::Flavour(flavour)};
    const QByteArray auth = panel.account.authData.toUtf8();
    // One flavour's auth data already contains the "Bearer " prefix and the other's does not, so a
    // client cannot add it by rule.
    QCOMPARE(auth.startsWith("Bearer "), panel.isXboard());

    QCOMPARE(fetch(panel, "/user/info").status, 403);
    // The auth data goes verbatim: an added "Bearer " is refused by both.
    QCOMPARE(fetch(panel, "/user/info", "GET", {}, {{"Authorization", "Bearer " + auth}}).status, 403);
    const HttpResponse ok = fetch(panel, "/user/info", "GET", {}, {{"Authorization", auth}});
    QCOMPARE(ok.status, 200);
    // Searches the whole document, so the check does not depend on where a flavour puts the
    // address.
    QVERIFY(json::parse(QByteArrayView(ok.body))->dump().find(panel.account.email.toStdString()) != std::string::npos);

    // The same header was accepted a moment ago; the account's state is looked at on each request
    // and not just at sign-in.
    panel.account.signedIn = false;
    const HttpResponse out = fetch(panel, "/user/info", "GET", {}, {{"Authorization", auth}});
    QCOMPARE(out.status, 403);
    QVERIFY(out.body.contains("未登录或登陆已过期"));
    // Refused requests are recorded as well: no header, doubled prefix, valid, and signed out make
    // four.
    QCOMPARE(panel.requests().size(), 4);
}

void TestFakePanel::scriptsComeBeforeTheHandler()
{
    FakePanel panel;
    panel.reply("POST", "/thing", PanelReply::json(200, Json {{"n", 0}}));
    // Scripted replies are used up one per request, in order, and then the standing reply takes
    // over: 201, 204, then 200.
    panel.script("POST", "/thing", {PanelReply::json(201, Json {{"n", 1}}), PanelReply::empty(204)});
    QCOMPARE(fetch(panel, "/thing", "POST", "{}").status, 201);
    QCOMPARE(fetch(panel, "/thing", "POST", "{}").status, 204);
    QCOMPARE(fetch(panel, "/thing", "POST", R"({"k":"v"})").status, 200);
    QCOMPARE(panel.count("POST", "/thing"), 3);
    // Reads a field from the JSON body of the latest request, the third one here.
    QCOMPARE(panel.last().input("k"), std::optional<Json>("v"));
    // The recorded path includes the "/api/v1" prefix, while reply, script and count take the
    // route without it.
    QCOMPARE(panel.last().path, QStringLiteral("/api/v1/thing"));
}

void TestFakePanel::unexpectedRequestsAreRecorded()
{
    FakePanel panel;
    // Lifts the failure that an unknown route would otherwise cause in the running test; the
    // request is still answered with 404 and kept in the list.
    panel.allowUnexpected(true);
    const HttpResponse r = fetch(panel, "/no/such/route");
    QCOMPARE(r.status, 404);
    QCOMPARE(panel.unexpected(), QStringList {"GET /api/v1/no/such/route"});
}

void TestFakePanel::unexpectedRequestsAreReported_data()
{
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QStringList>("reported");
    QTest::newRow("unknown route") << false << "/no/such/route" << QStringList {"GET /api/v1/no/such/route"};
    QTest::newRow("known route") << false << "/guest/comm/config" << QStringList {};
    // Allowing unexpected requests silences the report, though the test above shows they are still
    // recorded.
    QTest::newRow("unknown route, allowed") << true << "/no/such/route" << QStringList {};
}

void TestFakePanel::unexpectedRequestsAreReported()
{
    QFETCH(bool, allowed);
    QFETCH(QString, route);
    QFETCH(QStringList, reported);
    // Every test program has a reporter (it fails the running test); this one records instead.
    QStringList seen;
    // The reporter belongs to the whole program and not to one panel, so the one in place is kept
    // to be put back.
    auto previous = FakePanel::setUnexpectedReporter([&seen](const QString& what) { seen << what; });
    QVERIFY(previous);
    FakePanel panel;
    panel.allowUnexpected(allowed);
    (void)fetch(panel, route);
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // behind a reporter that refers to the local list.
    FakePanel::setUnexpectedReporter(std::move(previous));
    QCOMPARE(seen, reported);
}

void TestFakePanel::subscriptionTokens()
{
    FakePanel panel;
    panel.subscriptionBody = "vmess://e30=\n";
    // A missing token and a wrong one get different messages.
    QCOMPARE(fetch(panel, "/client/subscribe").body, QByteArray(R"({"message":"token is null"})"));
    QCOMPARE(fetch(panel, "/client/subscribe?token=wrong").body, QByteArray(R"({"message":"token is error"})"));
    const HttpResponse r = fetch(panel, "/client/subscribe?token=" + panel.account.token);
    QCOMPARE(r.status, 200);
    // The subscription comes back byte for byte, without the JSON envelope that the other routes
    // use.
    QCOMPARE(r.body, panel.subscriptionBody);
}

QTEST_GUILESS_MAIN(TestFakePanel)
#include "tst_fake_panel.moc"
