/*
 * Runs V2BoardApi and ApiConfig against a fake panel on the local machine and checks both what
 * goes over the wire and what the caller gets back. A typical test scripts replies on a FakePanel,
 * opens a PanelSession on it, awaits a call, then looks at the result or exception and at the
 * requests the panel recorded. The later tests turn to where the sign-in is kept, swapping in
 * secure stores that are slow or count their reads. ApiConfig's caches outlive a single instance,
 * so those tests call forgetCaches whenever a value has to come from storage again.
 */
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/http_attempt.h"
#include "panel/user_agent_utils.h"
#include "panel/v2board_api.h"
#include "panel/v2board_api_exception.h"
#include "platform/preferences.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include <QCoroSignal>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using tst::FakePanel;
using tst::PanelReply;

namespace {

// An absent header gives nullopt and a header sent with an empty value gives an empty string, so
// callers can tell the two apart.
std::optional<QString> header(const tst::PanelRequest& r, const char* name)
{
    const auto v = r.header(name);
    return v ? std::optional<QString>(QString::fromUtf8(*v)) : std::nullopt;
}

// The body is already a JSON object, so get() hands it back unwrapped;
// redirectsStayWithinTheOrigin relies on that when it expects {"data":true}.
PanelReply okReply()
{
    return PanelReply::json(200, Json {{"data", true}});
}

} // namespace

// Qt Test runs the private slots in the order declared and pairs a slot with its table by the
// _data suffix, so renaming one of a pair without the other leaves the test without its rows.
class TestPanelTransport : public QObject {
    Q_OBJECT

private slots:
    void authorisationHeaders_data();
    void authorisationHeaders();
    void unauthorisedRequestsCarryNoSignIn();
    void postHeadersAndBody();
    void baseAddress_data();
    void baseAddress();
    void queryIsEncodedInOrder();
    void answers_data();
    void answers();
    void lostTokenIsRepeatedOnce_data();
    void lostTokenIsRepeatedOnce();
    void lostTokenRepeatReloadsTheStoredSignIn();
    void attempts_data();
    void attempts();
    void timeOutEndsAtTheFirstAttempt();
    void redirectsStayWithinTheOrigin();
    void answersThatCannotBeTakenSaySo_data();
    void answersThatCannotBeTakenSaySo();
    void strictGuestPost_data();
    void strictGuestPost();
    void errorTexts_data();
    void errorTexts();
    void nothingIsLogged();
    void secretsLiveInTheSecureStore();
    void earlierPreferencesValuesAreMovedOnce();
    void failingSecureStoreKeepsThePreferencesValue();
    void valueSetDuringAReloadIsKept();
    void requestsReadTheStoredSignInOnce();
};

// The fallback goes one way. With no token, api_key carries the auth data instead, but with no
// auth data the Authorization header is left out and the token does not stand in for it.
void TestPanelTransport::authorisationHeaders_data()
{
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("auth");
    QTest::addColumn<QString>("apiKey"); // "-" = not sent
    QTest::addColumn<QString>("authorization"); // "-" = not sent

    QTest::newRow("both") << "tok123"
                          << "jwt.a.b"
                          << "tok123"
                          << "jwt.a.b";
    QTest::newRow("token only") << "tok123"
                                << ""
                                << "tok123"
                                << "-";
    // "Bearer 5|x" goes out unchanged in both headers, so a value that already has a scheme gets
    // no second one.
    QTest::newRow("auth only") << ""
                               << "Bearer 5|x"
                               << "Bearer 5|x"
                               << "Bearer 5|x";
    QTest::newRow("nothing stored") << ""
                                    << ""
                                    << "-"
                                    << "-";
}

void TestPanelTransport::authorisationHeaders()
{
    QFETCH(QString, token);
    QFETCH(QString, auth);
    QFETCH(QString, apiKey);
    QFETCH(QString, authorization);

    FakePanel panel;
    panel.reply("GET", "/probe", okReply());
    // The session is opened with false because the row's own pair, empty strings included, is
    // stored on the next line.
    tst::PanelSession session(panel, false);
    session.storeSignIn(token, auth);

    tst::await(session.api().get("/probe"));
    const auto& r = panel.last();
    // value_or turns a missing header into the table's "-". A header sent with an empty value
    // would compare as "" and fail the row, so an empty sign-in has to mean no header at all.
    QCOMPARE(header(r, "api_key").value_or("-"), apiKey);
    QCOMPARE(header(r, "Authorization").value_or("-"), authorization);
    QCOMPARE(header(r, "Accept"), QStringLiteral("application/json"));
    QCOMPARE(header(r, "User-Agent"), UserAgentUtils::userAgent());
    QVERIFY(!r.hasHeader("Content-Type"));
}

void TestPanelTransport::unauthorisedRequestsCarryNoSignIn()
{
    FakePanel panel;
    panel.reply("GET", "/probe", okReply());
    panel.reply("POST", "/probe", okReply());
    // This session is signed in, as postHeadersAndBody shows for one opened the same way. Missing
    // headers below therefore come from the false argument or from guestStrictPost, not from an
    // empty store.
    tst::PanelSession session(panel);

    tst::await(session.api().get("/probe", std::nullopt, false));
    tst::await(session.api().post("/probe", Json::object(), false));
    tst::await(session.api().guestStrictPost("/probe", Json::object()));
    // Without this count the loop would also pass if no request had arrived.
    QCOMPARE(panel.requests().size(), 3);
    for (const auto& r : panel.requests()) {
        QVERIFY(!r.hasHeader("api_key"));
        QVERIFY(!r.hasHeader("Authorization"));
    }
}

void TestPanelTransport::postHeadersAndBody()
{
    FakePanel panel;
    panel.reply("POST", "/probe", okReply());
    tst::PanelSession session(panel);

    // The keys are added out of alphabetical order, so a sorting object type would put "a" before
    // "z" and fail the byte comparison. The null has to be sent as null and not dropped.
    Json body = Json::object();
    body["z"] = "末";
    body["a"] = 1;
    body["n"] = nullptr;
    body["list"] = Json::array({1.5, true});
    tst::await(session.api().post("/probe", body));
    const auto& r = panel.last();
    QCOMPARE(r.method, QStringLiteral("POST"));
    QCOMPARE(header(r, "Content-Type"), QStringLiteral("application/json"));
    QCOMPARE(header(r, "Accept"), QStringLiteral("application/json"));
    QCOMPARE(header(r, "api_key"), panel.account.token);
    // Compact JSON in the caller's key order, value kinds kept.
    QCOMPARE(r.body, QByteArray(R"({"z":"末","a":1,"n":null,"list":[1.5,true]})"));
}

void TestPanelTransport::baseAddress_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("bare origin") << "";
    QTest::newRow("one trailing slash") << "/";
}

// Checks that a stored address gives the same base with or without a trailing slash: origin and
// origin + "/" must both become origin + "/api/v1", with no double slash in the request path.
void TestPanelTransport::baseAddress()
{
    QFETCH(QString, suffix);
    FakePanel panel;
    panel.reply("GET", "/probe", okReply());
    tst::PanelSession session(panel);
    // The preference is written before the service is created, so the service finds the suffixed
    // address no matter when it reads the key.
    Preferences::instance().setString(RemoteConfigService::activeDomainKey, panel.origin() + suffix);
    RemoteConfigService fresh({panel.origin()});
    RemoteConfigService* before = session.folders().appRoot().provided().remoteConfig;
    session.folders().provide([&](AppRoot::Provided& p) { p.remoteConfig = &fresh; });

    QCOMPARE(tst::await(ApiConfig().getBaseUrl()), panel.origin() + "/api/v1");
    tst::await(session.api().get("/probe"));
    QCOMPARE(panel.last().path, QStringLiteral("/api/v1/probe"));
    // fresh is declared after session and is destroyed before it, so the session's earlier service
    // goes back in first.
    session.folders().provide([&](AppRoot::Provided& p) { p.remoteConfig = before; });
}

void TestPanelTransport::queryIsEncodedInOrder()
{
    FakePanel panel;
    panel.reply("GET", "/probe", okReply());
    tst::PanelSession session(panel);

    // "z" comes first to show that the order is kept. A blank becomes %20 and not "+", the "&" and
    // "=" inside a value become %26 and %3D so they cannot split it, and 中 becomes its three UTF-8
    // bytes, %E4%B8%AD.
    tst::await(session.api().get("/probe", V2BoardApi::Query {{"z", "1"}, {"a b", "x&y=z"}, {"中", "文 /?"}}));
    QCOMPARE(panel.last().query, QStringLiteral("z=1&a%20b=x%26y%3Dz&%E4%B8%AD=%E6%96%87%20%2F%3F"));
    QCOMPARE(panel.last().queryValue("a b"), QStringLiteral("x&y=z"));

    tst::await(session.api().get("/probe"));
    QVERIFY(panel.last().query.isEmpty());
}

// A row describes either a success, with answer filled and the last two columns empty, or a
// failure, with answer empty and the message and kept body given. answers() uses the empty answer
// to tell which outcome to expect.
void TestPanelTransport::answers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("answer"); // compact JSON of the answer, or empty when it fails
    QTest::addColumn<QString>("message"); // the V2BoardApiException's message
    QTest::addColumn<QString>("excBody"); // its body; "<none>" for none

    const QByteArray json = "application/json";
    const QString busy = l10n::tr(u"服务器繁忙，请稍后重试");
    const QString failed = l10n::tr(u"请求失败");

    // With no body to parse, the answer is an object made from the status code, so the caller
    // still gets an object.
    QTest::newRow("204 empty") << 204 << QByteArray() << QByteArray() << R"({"status":204})"
                               << ""
                               << "";
    QTest::newRow("200 object") << 200 << json << QByteArray(R"({"z":1,"a":[2]})") << R"({"z":1,"a":[2]})"
                                << ""
                                << "";
    // An answer that is not a JSON object is wrapped under "data". The list, number, null and
    // plain text rows all follow this, while the object row above passes through unchanged.
    QTest::newRow("200 list") << 200 << json << QByteArray("[1,2]") << R"({"data":[1,2]})"
                              << ""
                              << "";
    QTest::newRow("200 number") << 200 << json << QByteArray("5") << R"({"data":5})"
                                << ""
                                << "";
    QTest::newRow("200 null") << 200 << json << QByteArray("null") << R"({"data":null})"
                              << ""
                              << "";
    QTest::newRow("200 plain text") << 200 << QByteArray("text/plain") << QByteArray("hello") << R"({"data":"hello"})"
                                    << ""
                                    << "";
    QTest::newRow("json without charset is UTF-8") << 200 << json << QByteArray(R"({"m":"中文"})") << R"({"m":"中文"})"
                                                   << ""
                                                   << "";
    // The byte E9 is é in Latin-1 and is not valid UTF-8 on its own, so decoding this body as
    // UTF-8 would not give "café".
    QTest::newRow("text without charset is Latin-1")
        << 200 << QByteArray("text/plain") << QByteArray("caf\xe9") << R"({"data":"café"})"
        << ""
        << "";
    // The same E9 byte inside a JSON body: the charset named in the header overrides the UTF-8
    // default for JSON. The body is a quoted JSON string, so it parses to café and is then
    // wrapped.
    QTest::newRow("named charset wins") << 200 << QByteArray("application/json; charset=ISO-8859-1")
                                        << QByteArray("\"caf\xe9\"") << R"({"data":"café"})"
                                        << ""
                                        << "";
    // The charset value may stand in quotes, and it overrides the Latin-1 default for text.
    QTest::newRow("utf-8 charset on text")
        << 200 << QByteArray("text/html; charset=\"utf-8\"") << QByteArray("中文") << R"({"data":"中文"})"
        << ""
        << "";
    // An entry in "errors" is preferred to "message". The blanks are trimmed from the exception's
    // message, while its body keeps the text exactly as it arrived.
    QTest::newRow("422 errors list padded")
        << 422 << json
        << QByteArray(R"({"message":"The given data was invalid.","errors":{"email":["  邮箱格式不正确  "]}})") << ""
        << "邮箱格式不正确"
        << R"({"message":"The given data was invalid.","errors":{"email":["  邮箱格式不正确  "]}})";
    // "password" comes before "email" in the document but after it in the alphabet, so this row
    // fails if parsing sorts the keys.
    QTest::newRow("errors in document order")
        << 422 << json << QByteArray(R"({"errors":{"password":["密码太短"],"email":["邮箱有误"]}})") << ""
        << "密码太短"
        << R"({"errors":{"password":["密码太短"],"email":["邮箱有误"]}})";
    // An empty list is passed over, and a field may hold a bare string in place of a list.
    QTest::newRow("empty list, then text") << 422 << json << QByteArray(R"({"errors":{"a":[],"b":" 第二 "}})") << ""
                                           << "第二"
                                           << R"({"errors":{"a":[],"b":" 第二 "}})";
    // A list counts by its first element: "a" starts with null, so its "x" is not used. "b" is
    // blank after trimming, so the search reaches "c" and turns 7 into "7", which still comes
    // before "message".
    QTest::newRow("null first, blank, then number")
        << 422 << json << QByteArray(R"({"errors":{"a":[null,"x"],"b":["  "],"c":[7]},"message":"m"})") << ""
        << "7"
        << R"({"errors":{"a":[null,"x"],"b":["  "],"c":[7]},"message":"m"})";
    // With no usable entry in "errors" the message is taken, and a number there is turned into
    // text.
    QTest::newRow("empty errors, numeric message") << 400 << json << QByteArray(R"({"errors":{},"message":42})") << ""
                                                   << "42"
                                                   << R"({"errors":{},"message":42})";
    // An empty message does not count, and the exception then shows the raw body, JSON braces and
    // all.
    QTest::newRow("blank message falls to the text") << 404 << json << QByteArray(R"({"message":""})") << ""
                                                     << R"({"message":""})"
                                                     << R"({"message":""})";
    // A 403 with this wording goes straight to the caller. The one that is repeated says "token is
    // null"; see lostTokenIsRepeatedOnce.
    QTest::newRow("403 not signed in") << 403 << json << QByteArray(R"({"message":"未登录或登陆已过期"})") << ""
                                       << "未登录或登陆已过期"
                                       << R"({"message":"未登录或登陆已过期"})";
    // The tag is matched whatever its case, the title is preferred to the h1, and the blanks
    // around it are trimmed.
    QTest::newRow("404 html title") << 404 << QByteArray("text/html")
                                    << QByteArray("<html><head><TITLE> Not Found </TITLE></head><h1>x</h1></html>")
                                    << ""
                                    << "Not Found"
                                    << "<html><head><TITLE> Not Found </TITLE></head><h1>x</h1></html>";
    QTest::newRow("h1 only") << 404 << QByteArray("text/html; charset=utf-8")
                             << QByteArray("<body><h1> 找不到 </h1></body>") << ""
                             << "找不到"
                             << "<body><h1> 找不到 </h1></body>";
    // Plain text is used as it came, blanks included, unlike the trimmed entries from JSON and
    // HTML.
    QTest::newRow("400 plain text") << 400 << QByteArray("text/plain; charset=utf-8") << QByteArray("  bad input ")
                                    << ""
                                    << "  bad input "
                                    << "  bad input ";
    // The two empty failures differ. The 400 gives the general failure text and no body at all,
    // while the 502 gives the busy text and a body that is present but empty.
    QTest::newRow("400 empty") << 400 << QByteArray() << QByteArray() << "" << failed << "<none>";
    QTest::newRow("502 empty") << 502 << QByteArray() << QByteArray() << "" << busy << "";
    // A readable message from the panel is preferred to the busy text even for a 5xx status.
    QTest::newRow("500 message") << 500 << json << QByteArray(R"({"message":"余额不足"})") << ""
                                 << "余额不足"
                                 << R"({"message":"余额不足"})";
    // HTML with neither title nor h1 is not shown to the user. The busy text takes its place, and
    // the markup stays available in the exception's body.
    QTest::newRow("503 html without title")
        << 503 << QByteArray("text/html") << QByteArray("<p>down</p>") << "" << busy << "<p>down</p>";
}

void TestPanelTransport::answers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    QFETCH(QString, excBody);

    FakePanel panel;
    panel.reply("GET", "/probe", PanelReply::raw(status, body, contentType));
    tst::PanelSession session(panel);
    try {
        const Json result = tst::await(session.api().get("/probe"));
        // A failure row that returns normally stops here; the catch branch makes the opposite
        // check for a success row that throws.
        QVERIFY2(!answer.isEmpty(), "expected a failure");
        QCOMPARE(json::dump(result), answer);
    } catch (const V2BoardApiException& e) {
        QVERIFY2(answer.isEmpty(), qPrintable("unexpected failure: " + e.message()));
        QCOMPARE(e.statusCode(), status);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.text(), message);
        QCOMPARE(e.body().value_or("<none>"), excBody);
    }
    // One request per row: none of these statuses, the 502 and 503 included, makes the client try
    // again.
    QCOMPARE(panel.requests().size(), 1);
}

// statuses is the script the panel plays in order, and requests is how many of its replies should
// be used up. The last row has a 200 waiting that must stay unused, because a request sent without
// a sign-in gains nothing from reloading one.
void TestPanelTransport::lostTokenIsRepeatedOnce_data()
{
    QTest::addColumn<bool>("withAuth");
    QTest::addColumn<QList<int>>("statuses");
    QTest::addColumn<int>("requests");
    QTest::addColumn<int>("failsWith"); // 0: succeeds

    QTest::newRow("cured by the repeat") << true << QList<int> {403, 200} << 2 << 0;
    QTest::newRow("second 403 is final") << true << QList<int> {403, 403} << 2 << 403;
    QTest::newRow("repeat fails otherwise") << true << QList<int> {403, 500} << 2 << 500;
    QTest::newRow("unauthorised request is not repeated") << false << QList<int> {403, 200} << 1 << 403;
}

void TestPanelTransport::lostTokenIsRepeatedOnce()
{
    QFETCH(bool, withAuth);
    QFETCH(QList<int>, statuses);
    QFETCH(int, requests);
    QFETCH(int, failsWith);

    FakePanel panel;
    QList<PanelReply> replies;
    // Replies other than the 403 carry both "data" and "message", so one shape serves the 200,
    // which is returned whole, and the 500, which is thrown.
    for (int s : statuses)
        replies << (s == 403 ? PanelReply::json(403, Json {{"message", "token is null"}})
                             : PanelReply::json(s, Json {{"data", "ok"}, {"message", "x"}}));
    panel.script("GET", "/probe", replies);
    tst::PanelSession session(panel);
    try {
        const Json answer = tst::await(session.api().get("/probe", std::nullopt, withAuth));
        QCOMPARE(failsWith, 0);
        QCOMPARE(json::dump(answer), QStringLiteral(R"({"data":"ok","message":"x"})"));
    } catch (const V2BoardApiException& e) {
        QCOMPARE(e.statusCode(), failsWith);
    }
    QCOMPARE(panel.requests().size(), requests);
    // The repeat goes out at once. The pauses checked in attempts() belong to connection failures,
    // not to a lost token.
    QVERIFY(session.waits().isEmpty());
}

void TestPanelTransport::lostTokenRepeatReloadsTheStoredSignIn()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    int calls = 0;
    // The handler writes to the store behind ApiConfig's back, so the cached token is still the
    // old one. The second request can carry "fresh-token" only if the client reloads the sign-in
    // before it repeats.
    panel.on("POST", "/probe", [&](const tst::PanelRequest&) {
        if (++calls == 1) {
            // Another part of the program stores a fresh sign-in meanwhile.
            (void)session.secureStore().write(ApiConfig::tokenKey, "fresh-token");
            return PanelReply::json(403, Json {{"message", "token is null"}});
        }
        return okReply();
    });
    tst::await(session.api().post("/probe", Json {{"a", 1}}));
    QCOMPARE(panel.requests().size(), 2);
    QCOMPARE(panel.requests()[0].header("api_key"), panel.account.token.toUtf8());
    QCOMPARE(panel.requests()[1].header("api_key"), QByteArray("fresh-token"));
    // The repeat has to send the POST body again in full, not just the new headers.
    QCOMPARE(panel.requests()[1].body, QByteArray(R"({"a":1})"));
}

// waits counts the pauses between tries, so 2 means three tries in all. A refused connection may
// be tried again for either method. A connection closed after sending is different: the panel may
// already have acted on the POST, and a repeat could, say, place the same order twice.
void TestPanelTransport::attempts_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("fault"); // "refused" | "closed"
    QTest::addColumn<int>("waits");

    QTest::newRow("GET refused") << "GET"
                                 << "refused" << 2;
    QTest::newRow("POST refused: nothing was sent") << "POST"
                                                    << "refused" << 2;
    QTest::newRow("GET closed after sending") << "GET"
                                              << "closed" << 2;
    QTest::newRow("POST closed after sending is not repeated") << "POST"
                                                               << "closed" << 0;
}

void TestPanelTransport::attempts()
{
    QFETCH(QString, method);
    QFETCH(QString, fault);
    QFETCH(int, waits);

    FakePanel panel;
    panel.reply(method, "/probe", PanelReply::close());
    // For "refused" the address points to a port with no listener, so the fake panel is not
    // contacted and its close reply matters just for "closed".
    const QString origin
        = fault == u"refused" ? QStringLiteral("http://127.0.0.1:%1").arg(tst::closedPort()) : panel.origin();
    // This session is built from an address and not from a panel, so a sign-in is stored by hand.
    tst::PanelSession session(origin);
    session.storeSignIn("tok", "auth");
    V2BoardApi api = session.api();
    try {
        if (method == u"GET")
            tst::await(api.get("/probe"));
        else
            tst::await(api.post("/probe", Json {{"amount", 100}}));
        QFAIL("expected a failure");
    } catch (const NetworkError& e) {
        QCOMPARE(e.kind(), NetworkError::Kind::socket);
        QCOMPARE(errorText(std::current_exception()), l10n::tr(u"网络连接失败，请检查网络后重试"));
    }
    // The pause grows by a second each time: with waits at 2 the list is 1000 ms, then 2000 ms,
    // and with 0 it is empty.
    QList<std::chrono::milliseconds> expected;
    for (int i = 1; i <= waits; ++i)
        expected << std::chrono::milliseconds(1000 * i);
    QCOMPARE(session.waits(), expected);
    if (fault == u"closed" && method == u"POST")
        QCOMPARE(panel.count("POST", "/probe"), 1);
    // Three tries are the minimum here, and a higher count at the panel is accepted.
    if (fault == u"closed" && method == u"GET")
        QVERIFY(panel.count("GET", "/probe") >= 3);
}

// Unlike a closed connection, a time-out is not tried again, even for a GET. Trying again would
// make the user wait the full limit several times over.
void TestPanelTransport::timeOutEndsAtTheFirstAttempt()
{
    FakePanel panel;
    panel.reply("GET", "/probe", PanelReply::hang());
    panel.reply("POST", "/slow", okReply().after(5000));
    tst::PanelSession session(panel);

    QVERIFY_THROWS_EXCEPTION(TimeoutError, tst::await(session.api(150ms).get("/probe")));
    // An answer that starts but does not complete in time is a time-out too.
    QVERIFY_THROWS_EXCEPTION(TimeoutError, tst::await(session.api(150ms).post("/slow", Json::object())));
    // One request for each of the two calls. The call below adds a third, so this count has to
    // come before it.
    QCOMPARE(panel.requests().size(), 2);
    QVERIFY(session.waits().isEmpty());
    try {
        tst::await(session.api(100ms).get("/probe"));
    } catch (...) {
        QCOMPARE(errorText(std::current_exception()), l10n::tr(u"请求超时，请稍后重试"));
    }
}

// elsewhere is a second panel with an origin of its own. A redirect inside the first origin is
// followed with the sign-in attached, and one that leads to the other origin ends in a
// NetworkError before anything is sent there.
void TestPanelTransport::redirectsStayWithinTheOrigin()
{
    FakePanel panel;
    FakePanel elsewhere;
    elsewhere.allowUnexpected(true);
    panel.reply("GET", "/moved", PanelReply::empty(302).withHeader("Location", panel.apiUrl("/target").toUtf8()));
    panel.reply("GET", "/target", okReply());
    panel.reply("GET", "/away", PanelReply::empty(302).withHeader("Location", elsewhere.apiUrl("/steal").toUtf8()));
    tst::PanelSession session(panel);

    QCOMPARE(json::dump(tst::await(session.api().get("/moved"))), QStringLiteral(R"({"data":true})"));
    QCOMPARE(panel.last().route, QStringLiteral("/target"));
    QCOMPARE(panel.last().header("Authorization"), panel.account.authData.toUtf8());

    QVERIFY_THROWS_EXCEPTION(NetworkError, tst::await(session.api().get("/away")));
    QVERIFY(elsewhere.requests().isEmpty());
}

void TestPanelTransport::answersThatCannotBeTakenSaySo_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("expected");

    // A loop and a jump to another origin share one text, since for the user both mean that the
    // answer could not be followed.
    const QString unfollowed = l10n::tr(u"服务器的应答无法跟随（重定向循环或跳转到了不允许的地址）");
    QTest::newRow("redirect loop") << "/loop" << unfollowed;
    QTest::newRow("redirect to another origin") << "/away" << unfollowed;
    // The 8 is written out here, while the test sizes its body from
    // HttpAttemptOptions::defaultMaxBodyBytes. Whoever changes that constant has to look at this
    // row too.
    QTest::newRow("answer past the limit")
        << "/huge" << l10n::trf(u"服务器返回的数据过大（超过 {n} MB）", {{QStringLiteral("n"), QStringLiteral("8")}});
    // What a screen that words failures its own way is told: the same reasons, nothing for the network.
    QTest::newRow("closed without an answer") << "/closed" << l10n::tr(u"网络连接失败，请检查网络后重试");
}

void TestPanelTransport::answersThatCannotBeTakenSaySo()
{
    QFETCH(QString, route);
    QFETCH(QString, expected);

    FakePanel panel;
    FakePanel elsewhere;
    elsewhere.allowUnexpected(true);
    panel.reply("GET", "/loop", PanelReply::empty(302).withHeader("Location", panel.apiUrl("/loop").toUtf8()));
    panel.reply("GET", "/away", PanelReply::empty(302).withHeader("Location", elsewhere.apiUrl("/x").toUtf8()));
    // The body is one byte over the limit, the smallest size that has to be turned down. Its
    // content does not matter, because the size decides before any parsing could.
    panel.reply("GET", "/huge",
        PanelReply::raw(200, QByteArray(HttpAttemptOptions::defaultMaxBodyBytes + 1, ' '), "application/json"));
    panel.reply("GET", "/closed", PanelReply::close());
    tst::PanelSession session(panel);

    // Holding the exception as a pointer lets errorText and reasonText look at the same failure
    // after the catch block has ended.
    std::exception_ptr failure;
    try {
        tst::await(session.api().get(route));
    } catch (...) {
        failure = std::current_exception();
    }
    QVERIFY(failure);
    QCOMPARE(errorText(failure), expected);
    // A screen with a headline of its own adds the reason, except for the network.
    const std::optional<QString> reason = reasonText(failure);
    if (route == u"/closed")
        QCOMPARE(reason, std::nullopt);
    else
        QCOMPARE(reason, std::optional<QString>(expected));
    QVERIFY(elsewhere.requests().isEmpty());
}

// Covers refusals that arrive with HTTP 200. The "status" field decides, in upper or lower case,
// and a missing or blank message is replaced by the general failure text.
void TestPanelTransport::strictGuestPost_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("message");

    QTest::newRow("FAIL with padded message")
        << QByteArray(R"({"status":"FAIL","message":"  密码错误  "})") << true << "密码错误";
    QTest::newRow("fail without message") << QByteArray(R"({"status":"fail"})") << true << l10n::tr(u"请求失败");
    QTest::newRow("fail with blank message")
        << QByteArray(R"({"status":"fail","message":"  "})") << true << l10n::tr(u"请求失败");
    QTest::newRow("success") << QByteArray(R"({"status":"success","data":{"token":"t"}})") << false << "";
    QTest::newRow("no status") << QByteArray(R"({"data":{"token":"t"}})") << false << "";
}

void TestPanelTransport::strictGuestPost()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, fails);
    QFETCH(QString, message);

    FakePanel panel;
    panel.reply("POST", "/login", PanelReply::raw(200, answer, "application/json"));
    tst::PanelSession session(panel);
    try {
        const Json result = tst::await(session.api().guestStrictPost("/login", Json {{"identifier", "a"}}));
        QVERIFY(!fails);
        // The answers in the table are compact JSON, so writing the parsed result out again must
        // give the same bytes, with nothing unwrapped or reordered.
        QCOMPARE(json::dumpBytes(result), answer);
    } catch (const V2BoardApiException& e) {
        QVERIFY(fails);
        // The panel answered 200. The client reports such a refusal as 400, so callers can treat
        // it like any other rejected request.
        QCOMPARE(e.statusCode(), 400);
        QCOMPARE(e.message(), message);
        QCOMPARE(e.body()->toUtf8(), answer);
    }
}

// kind is the case number in the switch in errorTexts(), so a new kind of failure needs a case
// there and a row here. Kinds 1 to 4 hide their technical text behind one network message, 5 and 6
// show their text unchanged, and 7 and 8 lose a leading prefix.
void TestPanelTransport::errorTexts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString network = l10n::tr(u"网络连接失败，请检查网络后重试");
    QTest::newRow("time-out") << 0 << "" << l10n::tr(u"请求超时，请稍后重试");
    QTest::newRow("socket") << 1 << "Connection refused" << network;
    QTest::newRow("handshake") << 2 << "bad certificate" << network;
    QTest::newRow("http client") << 3 << "x" << network;
    QTest::newRow("protocol") << 4 << "x" << network;
    QTest::newRow("format error keeps its message") << 5 << "Exception: 第 3 行"
                                                    << "Exception: 第 3 行";
    QTest::newRow("plain exception") << 6 << "余额不足"
                                     << "余额不足";
    QTest::newRow("nested plain exception") << 6 << "Exception: 内层"
                                            << "Exception: 内层";
    // The blanks after the prefix go with it, so three of them leave just "word".
    QTest::newRow("Exception: and blanks") << 7 << "Exception:   word"
                                           << "word";
    QTest::newRow("Error: prefix") << 7 << "Error: x"
                                   << "x";
    // "Error: " in the middle of a sentence belongs to the text and stays.
    QTest::newRow("prefix only at the start") << 7 << "An Error: x"
                                              << "An Error: x";
    QTest::newRow("panel refusal") << 8 << "Exception: 订单不存在"
                                   << "订单不存在";
    QTest::newRow("not a standard exception") << 9 << ""
                                              << "Unknown failure";
}

void TestPanelTransport::errorTexts()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    std::exception_ptr e;
    switch (kind) {
    case 0:
        e = std::make_exception_ptr(TimeoutError());
        break;
    case 1:
        e = std::make_exception_ptr(NetworkError(NetworkError::Kind::socket, text));
        break;
    case 2:
        e = std::make_exception_ptr(NetworkError(NetworkError::Kind::handshake, text));
        break;
    case 3:
        e = std::make_exception_ptr(NetworkError(NetworkError::Kind::httpClient, text));
        break;
    case 4:
        e = std::make_exception_ptr(NetworkError(NetworkError::Kind::protocol, text));
        break;
    case 5:
        e = std::make_exception_ptr(FormatError(text));
        break;
    case 6:
        e = std::make_exception_ptr(PlainException(text));
        break;
    case 7:
        e = std::make_exception_ptr(std::runtime_error(text.toStdString()));
        break;
    case 8:
        e = std::make_exception_ptr(V2BoardApiException(500, text, "{}"));
        break;
    // Throws an int, which does not derive from std::exception and has no message to read, so
    // errorText has to fall back to a fixed text.
    default:
        e = std::make_exception_ptr(42);
        break;
    }
    // A V2BoardApiException's text is its message, prefix and all; errorText then strips the prefix.
    QCOMPARE(errorText(e), expected);
}

// Takes the two failure paths most likely to tempt someone into logging: a refused POST with a
// password in its body, and a timed-out GET with a token in its query.
void TestPanelTransport::nothingIsLogged()
{
    FakePanel panel;
    panel.reply("POST", "/probe", PanelReply::json(500, Json {{"message", "秘密 body"}}));
    panel.reply("GET", "/probe", PanelReply::hang());
    tst::PanelSession session(panel);
    // The capture starts after the session is set up, so it covers the two requests and not the
    // preparation.
    tst::LogCapture log;
    try {
        tst::await(session.api().post("/probe", Json {{"password", "hunter2-secret"}}));
    } catch (const V2BoardApiException&) {
    }
    try {
        tst::await(session.api(50ms).get("/probe", V2BoardApi::Query {{"token", "query-secret"}}));
    } catch (const TimeoutError&) {
    }
    // Any captured line fails the test, not just one with a secret in it, and the lines are
    // printed to show where they came from.
    QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join('\n')));
}

void TestPanelTransport::secretsLiveInTheSecureStore()
{
    tst::TempFolders folders;
    // An earlier test's sign-in may still be cached in this process, and it would be returned in
    // place of what this test stores.
    ApiConfig::forgetCaches();
    ApiConfig config;
    tst::await(config.setToken("tok-1"));
    tst::await(config.setAuthData("auth-1"));
    QCOMPARE(folders.secureStore().entries().value("api_token"), QStringLiteral("tok-1"));
    QCOMPARE(folders.secureStore().entries().value("api_auth_data"), QStringLiteral("auth-1"));
    QVERIFY(!Preferences::instance().contains("api_token"));
    // Looks at the file itself, which would also reveal the token if it had been saved under some
    // other key.
    QVERIFY(!tst::readFile(Preferences::instance().filePath()).contains("tok-1"));

    // Another instance sees the same caches; a reload reads the store.
    ApiConfig::forgetCaches();
    QCOMPARE(tst::await(ApiConfig().getToken()), std::optional<QString>("tok-1"));

    // An empty value removes the entry but stays loaded as empty.
    tst::await(config.setToken(""));
    QVERIFY(!folders.secureStore().entries().contains("api_token"));
    QCOMPARE(tst::await(config.getToken()), std::optional<QString>(""));
    // The reload replaces the empty value with what the store holds. The token entry is gone, so
    // it now reads as nullopt, while the auth data is still there and survives.
    tst::await(config.refreshAuthCache());
    QCOMPARE(tst::await(config.getToken()), std::nullopt);
    QCOMPARE(tst::await(config.getAuthData()), std::optional<QString>("auth-1"));
    ApiConfig::forgetCaches();
}

// The first read finds no entry in the secure store, takes the value from the preferences, writes
// it to the store and removes the original. An unrelated key, last_node_name, is there to show
// that the move leaves other settings alone.
void TestPanelTransport::earlierPreferencesValuesAreMovedOnce()
{
    tst::TempFolders folders;
    ApiConfig::forgetCaches();
    Preferences::instance().setString("api_token", "legacy-token");
    Preferences::instance().setString("api_auth_data", "legacy-auth");
    Preferences::instance().setString("last_node_name", "香港 01");

    ApiConfig config;
    QCOMPARE(tst::await(config.getToken()), std::optional<QString>("legacy-token"));
    QCOMPARE(tst::await(config.getAuthData()), std::optional<QString>("legacy-auth"));
    QCOMPARE(folders.secureStore().entries().value("api_token"), QStringLiteral("legacy-token"));
    QCOMPARE(folders.secureStore().entries().value("api_auth_data"), QStringLiteral("legacy-auth"));
    Preferences::instance().reload();
    QVERIFY(!Preferences::instance().contains("api_token"));
    QVERIFY(!Preferences::instance().contains("api_auth_data"));
    QCOMPARE(Preferences::instance().getString("last_node_name"), std::optional<QString>("香港 01"));

    // A sign-in set before the first read is not overwritten by a value left from an earlier build.
    ApiConfig::forgetCaches();
    Preferences::instance().setString("api_token", "older-token");
    tst::await(config.setToken("new-token"));
    // With the caches dropped, the next read has to choose from what is stored. "new-token" must
    // win over the "older-token" placed in the preferences.
    ApiConfig::forgetCaches();
    QCOMPARE(tst::await(config.getToken()), std::optional<QString>("new-token"));
    ApiConfig::forgetCaches();
}

// The order of the move matters: the preferences value may go only once the secure store has
// accepted it. Otherwise a store that fails at the wrong moment would sign the user out for good.
void TestPanelTransport::failingSecureStoreKeepsThePreferencesValue()
{
    tst::TempFolders folders;
    ApiConfig::forgetCaches();
    Preferences::instance().setString("api_token", "legacy-token");
    folders.secureStore().failWith("PlatformError");
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, tst::await(ApiConfig().getToken()));
    QCOMPARE(Preferences::instance().getString("api_token"), std::optional<QString>("legacy-token"));
    // Clears the failure. The next read then completes the move, which also shows that the failed
    // attempt was not cached as "no token".
    folders.secureStore().failWith(nullptr);
    QCOMPARE(tst::await(ApiConfig().getToken()), std::optional<QString>("legacy-token"));
    QVERIFY(!Preferences::instance().contains("api_token"));
    ApiConfig::forgetCaches();
}

namespace {
// A secure store whose writes finish only when released, as a slow keychain would.
class SlowStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Nothing in the store starts this timer. Until the test does, entries keeps the old value
        // and the caller's write stays pending.
        co_await qCoro(&gate, &QTimer::timeout);
        entries.insert(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        entries.remove(key);
        co_return;
    }
    QHash<QString, QString> entries;
    QTimer gate;
};
} // namespace

void TestPanelTransport::valueSetDuringAReloadIsKept()
{
    tst::TempFolders folders;
    SlowStore store;
    store.entries.insert("api_token", "old-token");
    folders.provide([&](AppRoot::Provided& p) { p.secureStore = &store; });
    ApiConfig::forgetCaches();
    ApiConfig config;

    // A QCoro task starts running when it is called, so setToken gets as far as the waiting write
    // and then returns here. The task is kept so that it can be awaited once the gate is open.
    auto writing = config.setToken("new-token");
    // A request's reload while the write is still running must not bring the old value back.
    tst::await(config.refreshAuthCache());
    QCOMPARE(tst::await(config.getToken()), std::optional<QString>("new-token"));
    store.gate.setSingleShot(true);
    // The gate opens after the checks above. Started before the reload, it could fire while that
    // runs and end the very overlap this test is about.
    store.gate.start(0);
    tst::await(std::move(writing));
    // With the write finished the store itself holds "new-token", so this second reload shows that
    // the value was saved and not merely cached.
    tst::await(config.refreshAuthCache());
    QCOMPARE(tst::await(config.getToken()), std::optional<QString>("new-token"));
    // store is local to this test, so the folders' own store goes back in before it is destroyed.
    folders.provide([&](AppRoot::Provided& p) { p.secureStore = &folders.secureStore(); });
    ApiConfig::forgetCaches();
}

namespace {
// A secure store that counts the reads it answers.
class CountingStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // Counted before the lookup, so a read of a missing key counts as well.
        ++reads;
        co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        entries.remove(key);
        co_return;
    }
    QHash<QString, QString> entries;
    int reads = 0;
};
} // namespace

void TestPanelTransport::requestsReadTheStoredSignInOnce()
{
    FakePanel panel;
    panel.reply("GET", "/probe", okReply());
    panel.reply("POST", "/probe", okReply());
    tst::PanelSession session(panel, false);
    CountingStore store;
    store.entries.insert(ApiConfig::tokenKey, panel.account.token);
    store.entries.insert(ApiConfig::authDataKey, panel.account.authData);
    session.folders().provide([&](AppRoot::Provided& p) { p.secureStore = &store; });
    // Comes after the store is swapped, so the first request has to read from the counting store
    // and not use values cached earlier.
    ApiConfig::forgetCaches();

    // Three rounds of a GET and a POST make six requests. Reading the sign-in for each of them
    // would give twelve reads, not the two expected below.
    for (int i = 0; i < 3; ++i) {
        tst::await(session.api().get("/probe"));
        tst::await(session.api().post("/probe", Json {{"n", i}}));
    }
    // The token and the auth data once each; every request carries them.
    QCOMPARE(store.reads, 2);
    QCOMPARE(panel.requests().size(), 6);
    for (const tst::PanelRequest& r : panel.requests()) {
        QCOMPARE(r.header("api_key"), panel.account.token.toUtf8());
        QCOMPARE(r.header("Authorization"), panel.account.authData.toUtf8());
    }
    // A sign-in set in the process is what the next request sends, without a read.
    tst::await(ApiConfig().setToken("next-token"));
    tst::await(session.api().get("/probe"));
    QCOMPARE(panel.last().header("api_key"), QByteArray("next-token"));
    QCOMPARE(store.reads, 2);
    session.folders().provide([&](AppRoot::Provided& p) { p.secureStore = &session.folders().secureStore(); });
    ApiConfig::forgetCaches();
}

// Runs the tests under a QCoreApplication, so timers and sockets have an event loop but no display
// is needed. The .moc include below is required because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_GUILESS_MAIN(TestPanelTransport)
#include "tst_panel_transport.moc"
