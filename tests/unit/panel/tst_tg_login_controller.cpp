/*
 * Checks a sign-in through a bot link, from reading the panel's answers to storing the credentials
 * it ends with. The table tests hand JSON straight to the two parsers; the others drive a
 * controller against a fake panel through Rig, which replaces clock and timers so that seconds of
 * countdown pass in one call. Replies still come through the event loop, so tests await the
 * returned task or wait for a request or signal count. A typical case sets the route's reply, runs
 * start(), then pollOnce() or the timers, and compares state, signals, running timers and stored
 * entries. The last ones remove the controller while a request or a write is under way.
 */
#include "core/async.h"
#include "core/errors.h"
#include "panel/api_config.h"
#include "panel/tg_login_controller.h"
#include "panel/tg_poll_result.h"
#include "platform/secure_store.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include "manual_timers.h"

#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;
using tst::FakePanel;
using tst::PanelReply;

Q_DECLARE_METATYPE(TgLoginState)
Q_DECLARE_METATYPE(TgPollStatus)
Q_DECLARE_METATYPE(Json)

namespace {
const QString createRoute = QStringLiteral("/guest/miniapp/tg/auth/create");
const QString pollRoute = QStringLiteral("/guest/miniapp/tg/auth/poll");
// 27 characters including an underscore, inside the 16 to 48 that the parser accepts. It is a
// std::string so that it can be joined to literals and put into Json directly.
const std::string sessionToken = "tgsess_8f1e2d3c4b5a69788796";

// A row with broken JSON stops the whole run here, so a typing error in a table is not mistaken
// for a parser failure.
Json parseJson(const QString& text)
{
    const auto value = json::parse(text);
    if (!value)
        qFatal("bad JSON in a test row: %s", qPrintable(text));
    return *value;
}

// `expiresIn` becomes the controller's remainingSeconds() after start(), so small values such as 5
// or 1 bring the end of the countdown within reach of a test.
Json sessionAnswer(qint64 expiresIn = 300)
{
    return Json {{"token", sessionToken}, {"bot_username", "QuorviLoginBot"},
        {"bot_url", "https://t.me/QuorviLoginBot?start=login_" + sessionToken}, {"expires_in", expiresIn}};
}

// A controller against the fake panel, on the test's clock and timers.
struct Rig {
    explicit Rig(FakePanel& p)
        : panel(p)
        , session(p, false)
        , timers(clock)
    {
    }

    // `attemptLimit` bounds how long one request may stay unanswered; a test with a hanging reply
    // passes a short one. The callback captures this rig, so the rig has to outlive the
    // controller: tests declare the rig first and the controller after it.
    std::unique_ptr<TgLoginController> make(std::chrono::milliseconds attemptLimit = 20s)
    {
        auto controller = std::make_unique<TgLoginController>(
            session.api(attemptLimit),
            [this]() -> QCoro::Task<> {
                // Counted before the throw, so a callback that fails still shows up as one call.
                ++approvals;
                if (failApproval)
                    throw PlainException(QStringLiteral("shell failed"));
                // Also makes the lambda a coroutine on the path that doesn't throw. Without a co_
                // keyword it would be a plain function that ends without returning its task.
                co_return;
            },
            timers.factory());
        return controller;
    }

    // Waits until the fake panel has seen `n` requests to `route`.
    bool waitForRequests(const QString& route, int n)
    {
        // Runs the event loop for up to 10 s and returns false on timeout, so callers wrap it in
        // QVERIFY. It accepts more than `n` requests; where the exact number matters, the test
        // compares it separately.
        return QTest::qWaitFor([&] { return panel.requestsTo(route).size() >= n; }, 10000);
    }

    FakePanel& panel;
    tst::PanelSession session;
    // Must stay above `timers`: members are built in the order of declaration, and `timers` is
    // constructed from this clock.
    tst::ClockOverride clock;
    tst::ManualTimers timers;
    int approvals = 0;
    // Read when the callback runs, not when the controller is made, so it can be set at any time
    // before the approving poll.
    bool failApproval = false;
};

// The two ways a controller's owner lets it go: dispose() or deleting it.
void ownerGoesRows()
{
    // Shared by both tests in which the owner leaves, so that each must hold for an object that
    // still exists and for one that is gone.
    QTest::addColumn<bool>("deleted");
    QTest::newRow("disposed") << false;
    QTest::newRow("deleted") << true;
}
} // namespace

// Qt Test finds the private slots by name and runs a test once per row of the slot with the same
// name plus `_data`. Panel, rig and controller are locals of the tests, so a row starts with fresh
// ones.
class TestTgLoginController : public QObject {
    Q_OBJECT

private slots:
    void sessionParse_data();
    void sessionParse();
    void pollParse_data();
    void pollParse();

    void startCreatesAPendingSession();
    void startFailure_data();
    void startFailure();
    void pollOutcome_data();
    void pollOutcome();
    void networkIssueClearsOnTheNextPoll();
    void approvalStoresOnlyWhatItCarries();
    void failingApprovalCallbackKeepsTheApproval();
    void pollsEveryTwoSecondsAndCountsDown();
    void countdownFromOneExpires();
    void realTimersEndTheSessionFromTheirOwnTick();
    void overlappingPollsAreSkipped();
    void retryDropsTheEarlierAnswer();
    void ownerGoingDuringAPollDropsItsAnswer_data();
    void ownerGoingDuringAPollDropsItsAnswer();
    void approvalBeingStoredOutlivesTheController_data();
    void approvalBeingStoredOutlivesTheController();
};

void TestTgLoginController::sessionParse_data()
{
    // In rows with an error the last four columns are fillers: parse() throws before they are
    // compared.
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("error"); // "" when it parses
    QTest::addColumn<QString>("bot");
    QTest::addColumn<QString>("botUrl");
    QTest::addColumn<qint64>("expiresIn");
    QTest::addColumn<QString>("appUri"); // "" for none

    const std::string link = "https://t.me/QuorviLoginBot?start=login_" + sessionToken;
    const QString qlink = QString::fromStdString(link);
    // The app link takes its domain from the bot's name and its `start` from the web link's query,
    // as the OtherBot row shows with `start=x1`.
    const QString app = QString::fromStdString("tg://resolve?domain=QuorviLoginBot&start=login_" + sessionToken);
    // The panel's usual answer with one member changed (null removes it).
    auto with = [&](const char* key, const Json& value) {
        // Leaves out expires_in, so rows that change another member also expect the default of
        // 300.
        Json a {{"token", sessionToken}, {"bot_username", "QuorviLoginBot"}, {"bot_url", link}};
        if (value.is_null())
            a.erase(key);
        else
            a[key] = value;
        return a;
    };
    // 120 differs from the default of 300, so the first two rows prove that the value was read,
    // with and without the `data` wrapper.
    const Json bare = with("expires_in", 120);

    QTest::newRow("in data") << Json {{"data", bare}} << ""
                             << "QuorviLoginBot" << qlink << qint64(120) << app;
    QTest::newRow("bare answer") << bare << ""
                                 << "QuorviLoginBot" << qlink << qint64(120) << app;
    // 300 is the fallback for a lifetime that is missing, zero, negative or of no usable form.
    // Without it the session would have no time to count down from.
    QTest::newRow("expires_in missing") << with("expires_in", nullptr) << ""
                                        << "QuorviLoginBot" << qlink << qint64(300) << app;
    QTest::newRow("expires_in 0") << with("expires_in", 0) << ""
                                  << "QuorviLoginBot" << qlink << qint64(300) << app;
    QTest::newRow("expires_in negative") << with("expires_in", -5) << ""
                                         << "QuorviLoginBot" << qlink << qint64(300) << app;
    QTest::newRow("expires_in no integer text") << with("expires_in", "soon") << ""
                                                << "QuorviLoginBot" << qlink << qint64(300) << app;
    // Text must be a whole integer: "600" is taken as 600, but "12.7" is not cut to 12, it falls
    // back to 300.
    QTest::newRow("expires_in real text") << with("expires_in", "12.7") << ""
                                          << "QuorviLoginBot" << qlink << qint64(300) << app;
    QTest::newRow("expires_in text") << with("expires_in", "600") << ""
                                     << "QuorviLoginBot" << qlink << qint64(600) << app;
    // A JSON number, unlike text, may have a fraction. It is cut, not rounded: 12.7 gives 12.
    QTest::newRow("expires_in real") << with("expires_in", 12.7) << ""
                                     << "QuorviLoginBot" << qlink << qint64(12) << app;
    // A JSON boolean must not pass as the number 1, which would end the session after a second.
    QTest::newRow("expires_in truth value") << with("expires_in", true) << ""
                                            << "QuorviLoginBot" << qlink << qint64(300) << app;

    const QString built = QString::fromStdString("https://t.me/QuorviLoginBot?start=login_" + sessionToken);
    // The name loses its blanks and its @, and the empty bot_url counts as missing, so the link is
    // put together from name and token with `login_` before the token.
    QTest::newRow("@ name, no link: link built")
        << Json {{"token", sessionToken}, {"bot_username", " @QuorviLoginBot "}, {"bot_url", ""}} << ""
        << "QuorviLoginBot" << built << qint64(300) << app;
    QTest::newRow("@ inside the name is removed")
        << Json {{"token", sessionToken}, {"bot_username", "Quorvi@LoginBot"}} << ""
        << "QuorviLoginBot" << built << qint64(300) << app;
    // With no name given, the first path segment serves as the bot: `/OtherBot/extra` gives
    // OtherBot. The link itself is kept as it came.
    QTest::newRow("bot from the link's path")
        << Json {{"token", sessionToken}, {"bot_url", "https://t.me/OtherBot/extra?start=x1"}} << ""
        << "OtherBot"
        << "https://t.me/OtherBot/extra?start=x1" << qint64(300) << "tg://resolve?domain=OtherBot&start=x1";
    // The token is not used to make up a missing `start` once a link was given, so the session is
    // valid but has no app link.
    QTest::newRow("link without start: no app link")
        << Json {{"token", sessionToken}, {"bot_username", "B"}, {"bot_url", "https://t.me/B"}} << ""
        << "B"
        << "https://t.me/B" << qint64(300) << "";
    // Here `start` is present but there is no path to take a bot from. That costs the app link,
    // not the session.
    QTest::newRow("link without path: no bot, no app link")
        << Json {{"token", sessionToken}, {"bot_url", "https://t.me?start=abc"}} << ""
        << ""
        << "https://t.me?start=abc" << qint64(300) << "";
    // The blanks are dropped, leaving 16 characters, the shortest token these rows accept. The
    // links are built from the trimmed text.
    QTest::newRow("token padded") << Json {{"token", "  abcdefghijklmnop  "}, {"bot_username", "B"}} << ""
                                  << "B"
                                  << "https://t.me/B?start=login_abcdefghijklmnop" << qint64(300)
                                  << "tg://resolve?domain=B&start=login_abcdefghijklmnop";

    // A link with the wrong scheme fails the whole answer, although the bot's name is there and a
    // link could be built from it.
    QTest::newRow("http link") << with("bot_url", "http://t.me/QuorviLoginBot") << "bad bot_url"
                               << ""
                               << "" << qint64(0) << "";
    // Neither part can be derived from the other here. The error names the link, not the bot.
    QTest::newRow("no bot and no link") << Json {{"token", sessionToken}, {"bot_username", ""}, {"bot_url", ""}}
                                        << "bad bot_url"
                                        << ""
                                        << "" << qint64(0) << "";
    QTest::newRow("link without host") << with("bot_url", "https:///QuorviLoginBot") << "bad bot_url"
                                       << ""
                                       << "" << qint64(0) << "";
    // With the rows below this fixes the length range: 15 and 49 fail, 16 and 48 pass.
    QTest::newRow("token of 15") << with("token", "abcdefghijklmno") << "bad token"
                                 << ""
                                 << "" << qint64(0) << "";
    QTest::newRow("token of 49") << with("token", std::string(49, 'a')) << "bad token"
                                 << ""
                                 << "" << qint64(0) << "";
    // The expected links still hold sessionToken, not the 48 letters: both come from the given
    // bot_url, which is not checked against the token.
    QTest::newRow("token of 48") << with("token", std::string(48, 'a')) << ""
                                 << "QuorviLoginBot" << qlink << qint64(300) << app;
    // 17 characters, so the length is fine and the hyphen alone is the reason for the error.
    QTest::newRow("token with a hyphen") << with("token", "abcdefgh-ijklmnop") << "bad token"
                                         << ""
                                         << "" << qint64(0) << "";
    QTest::newRow("token missing") << with("token", nullptr) << "bad token"
                                   << ""
                                   << "" << qint64(0) << "";
}

void TestTgLoginController::sessionParse()
{
    QFETCH(Json, answer);
    QFETCH(QString, error);
    QFETCH(QString, bot);
    QFETCH(QString, botUrl);
    QFETCH(qint64, expiresIn);
    QFETCH(QString, appUri);

    try {
        const TgLoginSession s = TgLoginSession::parse(answer);
        // Fails a row that expected an error but parsed. The reverse case ends in the catch below,
        // where the message is compared with an empty text and so appears in the test's output.
        QVERIFY2(error.isEmpty(), "parsed although it should fail");
        QCOMPARE(s.bot_username(), bot);
        QCOMPARE(s.botUrl(), botUrl);
        QCOMPARE(s.expires_in(), expiresIn);
        // A missing app link is compared as an empty text. The full encoding compares the link as
        // it would be handed on, not in a prettified form.
        QCOMPARE(s.appUri() ? s.appUri()->toString(QUrl::FullyEncoded) : QString(), appUri);
    } catch (const FormatError& e) {
        QCOMPARE(e.message(), error);
    }
}

void TestTgLoginController::pollParse_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<TgPollStatus>("status");
    QTest::addColumn<QString>("token"); // "-" for none
    QTest::addColumn<QString>("auth");

    QTest::newRow("pending") << R"({"data":{"status":"pending"}})" << TgPollStatus::pending << "-"
                             << "-";
    // A missing or unknown status counts as pending, so an answer the client doesn't understand
    // lets polling go on instead of ending the session.
    QTest::newRow("status missing") << R"({"data":{}})" << TgPollStatus::pending << "-"
                                    << "-";
    QTest::newRow("unknown status") << R"({"status":"waiting"})" << TgPollStatus::pending << "-"
                                    << "-";
    QTest::newRow("rejected, any case") << R"({"data":{"status":" Rejected "}})" << TgPollStatus::rejected << "-"
                                        << "-";
    QTest::newRow("expired") << R"({"status":"EXPIRED"})" << TgPollStatus::expired << "-"
                             << "-";
    // The credentials may sit one level deeper than the status or right beside it, as in the next
    // row. Both shapes must give the same result.
    QTest::newRow("approved, nested data")
        << R"({"data":{"status":"approved","data":{"token":"t0k","auth_data":"Bearer x"}}})" << TgPollStatus::approved
        << "t0k"
        << "Bearer x";
    QTest::newRow("approved, flat") << R"({"data":{"status":"approved","token":"t0k","auth_data":"jwt"}})"
                                    << TgPollStatus::approved << "t0k"
                                    << "jwt";
    // The status is trimmed but credentials are not: " t " stays as it is. An empty one becomes
    // none.
    QTest::newRow("approved, not trimmed")
        << R"({"status":"approved","token":" t ","auth_data":""})" << TgPollStatus::approved << " t "
        << "-";
    QTest::newRow("approved, only auth data")
        << R"({"status":"approved","auth_data":"jwt"})" << TgPollStatus::approved << "-"
        << "jwt";
    // An approval that carries no credentials can't sign anyone in, so it is reported as expired.
    // One of the two is enough, as the row with only auth data shows.
    QTest::newRow("approved, both empty")
        << R"({"data":{"status":"approved","data":{"token":"","auth_data":""}}})" << TgPollStatus::expired << "-"
        << "-";
    QTest::newRow("approved, nothing") << R"({"status":"approved"})" << TgPollStatus::expired << "-"
                                       << "-";
}

void TestTgLoginController::pollParse()
{
    QFETCH(QString, answer);
    QFETCH(TgPollStatus, status);
    QFETCH(QString, token);
    QFETCH(QString, auth);
    const TgPollResult r = TgPollResult::parse(parseJson(answer));
    QCOMPARE(r.status(), status);
    // "-" stands for none, so an empty text returned in place of none would fail the row.
    QCOMPARE(r.token().value_or(u"-"_qs), token);
    QCOMPARE(r.authData().value_or(u"-"_qs), auth);
}

void TestTgLoginController::startCreatesAPendingSession()
{
    FakePanel panel;
    Rig rig(panel);
    auto c = rig.make();
    QCOMPARE(c->state(), TgLoginState::idle);
    QCOMPARE(panel.requests().size(), 0);

    QList<TgLoginState> seen;
    // Records the state at the moment of the signal, which shows that the state is set before
    // `changed` is emitted.
    connect(c.get(), &TgLoginController::changed, this, [&] { seen << c->state(); });
    tst::await(c->start());

    QCOMPARE(seen, (QList<TgLoginState> {TgLoginState::loading, TgLoginState::pending}));
    QVERIFY(c->session());
    QCOMPARE(c->session()->token(), QString::fromStdString(sessionToken));
    QCOMPARE(c->remainingSeconds(), 300);
    QCOMPARE(c->errorMessage(), std::nullopt);
    QVERIFY(!c->networkIssue());
    // 2000 ms is the poll interval and 1000 ms the countdown step.
    QCOMPARE(rig.timers.running(), (QList<qint64> {2000, 1000}));

    const tst::PanelRequest create = panel.requestsTo(createRoute).at(0);
    QCOMPARE(create.method, u"POST"_qs);
    QCOMPARE(json::dump(*create.json()), u"{\"platform\":\"windows\"}"_qs);
    // Signing in has to work before there are any credentials, so neither header may go out.
    QVERIFY(!create.hasHeader("api_key"));
    QVERIFY(!create.hasHeader("Authorization"));
    // start() leaves the first poll to the timer.
    QCOMPARE(panel.requestsTo(pollRoute).size(), 0);
}

// A message is expected where the panel sent its own text (kinds 0 and 1). For an unusable answer
// or a lost connection errorMessage() stays none, and the error state alone tells of the failure.
void TestTgLoginController::startFailure_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message"); // "-" for none
    // 0: the panel refuses the strict post; 1: server error; 2: bad token; 3: http link; 4: connection dropped
    QTest::newRow("refused") << 0 << "请求过于频繁";
    QTest::newRow("server error") << 1 << "服务器错误";
    QTest::newRow("bad token") << 2 << "-";
    QTest::newRow("http link") << 3 << "-";
    QTest::newRow("connection dropped") << 4 << "-";
}

void TestTgLoginController::startFailure()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    FakePanel panel;
    Rig rig(panel);
    switch (kind) {
    case 0:
        // The refusal comes with HTTP 200, so the `status` in the body has to be looked at. The
        // blanks around the message are expected to be gone.
        panel.reply(
            "POST", createRoute, PanelReply::json(200, Json {{"status", "fail"}, {"message", "  请求过于频繁 "}}));
        break;
    case 1:
        panel.reply("POST", createRoute, PanelReply::json(500, Json {{"message", "服务器错误"}}));
        break;
    case 2:
        // "short" has 5 characters, fewer than the 16 needed, so the request succeeds and the
        // parser is what fails.
        panel.reply("POST", createRoute, panel.ok(Json {{"token", "short"}, {"bot_username", "B"}}));
        break;
    case 3:
        panel.reply("POST", createRoute, panel.ok(Json {{"token", sessionToken}, {"bot_url", "http://t.me/B"}}));
        break;
    case 4:
        panel.reply("POST", createRoute, PanelReply::close());
        break;
    }
    auto c = rig.make();
    // Awaiting would rethrow an exception that left start(), so this also shows that failures end
    // as a state and not as a throw.
    tst::await(c->start());
    QCOMPARE(c->state(), TgLoginState::error);
    QCOMPARE(c->errorMessage().value_or(u"-"_qs), message);
    QCOMPARE(c->session(), std::nullopt);
    QVERIFY(rig.timers.running().isEmpty());

    // The retry button starts over.
    panel.resetRoutes();
    // Works from the error state on the same controller, and the old message must be gone
    // afterwards.
    tst::await(c->start());
    QCOMPARE(c->state(), TgLoginState::pending);
    QCOMPARE(c->errorMessage(), std::nullopt);
}

// `timersRun` is true just for the rows that stay pending: a final state has to stop both timers,
// or polls and countdown steps would go on after the end.
void TestTgLoginController::pollOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<TgLoginState>("state");
    QTest::addColumn<bool>("networkIssue");
    QTest::addColumn<bool>("timersRun");
    QTest::addColumn<int>("approvals");

    QTest::newRow("pending") << 200 << R"({"data":{"status":"pending"}})" << TgLoginState::pending << false << true
                             << 0;
    QTest::newRow("approved") << 200
                              << R"({"data":{"status":"approved","data":{"token":"new-tok","auth_data":"new-auth"}}})"
                              << TgLoginState::approved << false << false << 1;
    QTest::newRow("approved without sign-in")
        << 200 << R"({"data":{"status":"approved","data":{"token":"","auth_data":""}}})" << TgLoginState::expired
        << false << false << 0;
    QTest::newRow("rejected") << 200 << R"({"data":{"status":"rejected"}})" << TgLoginState::rejected << false << false
                              << 0;
    QTest::newRow("expired") << 200 << R"({"data":{"status":"expired"}})" << TgLoginState::expired << false << false
                             << 0;
    // 404 and 410 say that the session no longer exists, so asking again is pointless and the
    // state becomes expired.
    QTest::newRow("404") << 404 << R"({"message":"会话不存在"})" << TgLoginState::expired << false << false << 0;
    QTest::newRow("410") << 410 << R"({"message":"会话已过期"})" << TgLoginState::expired << false << false << 0;
    // Other error codes, here 500 and 429, may pass: the session stays pending, networkIssue is
    // raised and the timers keep polling.
    QTest::newRow("500") << 500 << R"({"message":"服务器错误"})" << TgLoginState::pending << true << true << 0;
    QTest::newRow("429") << 429 << R"({"message":"请求过多"})" << TgLoginState::pending << true << true << 0;
}

void TestTgLoginController::pollOutcome()
{
    QFETCH(int, status);
    QFETCH(QString, answer);
    QFETCH(TgLoginState, state);
    QFETCH(bool, networkIssue);
    QFETCH(bool, timersRun);
    QFETCH(int, approvals);

    FakePanel panel;
    Rig rig(panel);
    auto c = rig.make();
    tst::await(c->start());
    panel.reply("GET", pollRoute, PanelReply::json(status, parseJson(answer)));
    // Created after start(), so the signals for loading and pending are not counted.
    QSignalSpy changed(c.get(), &TgLoginController::changed);

    tst::await(c->pollOnce());

    QCOMPARE(c->state(), state);
    QCOMPARE(c->networkIssue(), networkIssue);
    QCOMPARE(!rig.timers.running().isEmpty(), timersRun);
    QCOMPARE(rig.approvals, approvals);
    // One signal per poll, even when the state stays pending: an unchanged answer still notifies
    // listeners.
    QCOMPARE(changed.count(), 1);

    const tst::PanelRequest poll = panel.requestsTo(pollRoute).at(0);
    QCOMPARE(poll.queryValue(u"token"_qs), QString::fromStdString(sessionToken));
    QVERIFY(!poll.hasHeader("api_key"));
    if (state == TgLoginState::approved) {
        // Looks at the secure store itself first, then asks ApiConfig, so both the written entries
        // and what later readers get are covered.
        QCOMPARE(rig.session.secureStore().entries().value(QString::fromLatin1(ApiConfig::tokenKey)), u"new-tok"_qs);
        QCOMPARE(
            rig.session.secureStore().entries().value(QString::fromLatin1(ApiConfig::authDataKey)), u"new-auth"_qs);
        QCOMPARE(tst::await(ApiConfig().getToken()), std::optional<QString>(u"new-tok"_qs));
    } else {
        QVERIFY(rig.session.secureStore().entries().isEmpty());
    }
    // A final state takes no further poll.
    if (!timersRun) {
        // pollOnce() must return without a request here; the count stays at the one made above.
        tst::await(c->pollOnce());
        QCOMPARE(panel.requestsTo(pollRoute).size(), 1);
    }
}

void TestTgLoginController::networkIssueClearsOnTheNextPoll()
{
    FakePanel panel;
    Rig rig(panel);
    // The short limit ends the hanging reply of the second poll after 300 ms instead of the rig's
    // usual 20 s.
    auto c = rig.make(300ms);
    tst::await(c->start());
    // The scripted replies are used up in order: 502, then silence. The third poll gets what the
    // route answers by itself.
    panel.script("GET", pollRoute, {PanelReply::json(502, Json {{"message", "Bad Gateway"}}), PanelReply::hang()});

    tst::await(c->pollOnce()); // a panel error
    QCOMPARE(c->state(), TgLoginState::pending);
    QVERIFY(c->networkIssue());
    // A failed poll leaves both timers running, so the next one can recover without the user doing
    // anything.
    QCOMPARE(rig.timers.running(), (QList<qint64> {2000, 1000}));

    tst::await(c->pollOnce()); // no answer within the attempt's limit
    QCOMPARE(c->state(), TgLoginState::pending);
    QVERIFY(c->networkIssue());

    tst::await(c->pollOnce()); // the route's own answer: pending
    QCOMPARE(c->state(), TgLoginState::pending);
    QVERIFY(!c->networkIssue());
}

// Starts with a stored sign-in and approves with auth data alone. The new value replaces the old
// one, while the token missing from the answer must not erase the stored token.
void TestTgLoginController::approvalStoresOnlyWhatItCarries()
{
    FakePanel panel;
    Rig rig(panel);
    rig.session.storeSignIn(u"earlier-token"_qs, u"earlier-auth"_qs);
    auto c = rig.make();
    tst::await(c->start());
    panel.reply("GET", pollRoute, panel.ok(Json {{"status", "approved"}, {"data", {{"auth_data", "fresh-auth"}}}}));

    tst::await(c->pollOnce());
    QCOMPARE(c->state(), TgLoginState::approved);
    QCOMPARE(tst::await(ApiConfig().getToken()), std::optional<QString>(u"earlier-token"_qs));
    QCOMPARE(tst::await(ApiConfig().getAuthData()), std::optional<QString>(u"fresh-auth"_qs));
}

void TestTgLoginController::failingApprovalCallbackKeepsTheApproval()
{
    FakePanel panel;
    Rig rig(panel);
    rig.failApproval = true;
    auto c = rig.make();
    tst::await(c->start());
    panel.reply("GET", pollRoute, panel.ok(Json {{"status", "approved"}, {"token", "t"}, {"auth_data", "a"}}));

    // The callback's exception must not leave pollOnce(). By then the sign-in is approved, so the
    // state is kept, and networkIssue is what shows that the last step failed.
    tst::await(c->pollOnce());
    QCOMPARE(rig.approvals, 1);
    QCOMPARE(c->state(), TgLoginState::approved);
    QVERIFY(c->networkIssue());
    QVERIFY(rig.timers.running().isEmpty());
}

void TestTgLoginController::pollsEveryTwoSecondsAndCountsDown()
{
    FakePanel panel;
    Rig rig(panel);
    // Five seconds hold two polls, at 2 s and 4 s, and end between two polls, so the final step
    // comes from the countdown alone.
    panel.reply("POST", createRoute, panel.ok(sessionAnswer(5)));
    auto c = rig.make();
    tst::await(c->start());
    QCOMPARE(c->remainingSeconds(), 5);
    QSignalSpy changed(c.get(), &TgLoginController::changed);

    rig.timers.advance(1999); // one countdown step, no poll yet
    QCOMPARE(c->remainingSeconds(), 4);
    QCOMPARE(changed.count(), 1);

    rig.timers.advance(1); // 2 s: a countdown step and the first poll, whose answer is a heartbeat
    QCOMPARE(c->remainingSeconds(), 3);
    // The countdown's signal has come by the time advance() returns, but the poll's answer needs
    // the event loop, hence the retrying compare. The sum is 1 + 1 step + 1 answer = 3.
    QTRY_COMPARE(changed.count(), 3);
    QCOMPARE(panel.requestsTo(pollRoute).size(), 1);

    rig.timers.advance(2000); // 4 s: two countdown steps and the second poll
    QCOMPARE(c->remainingSeconds(), 1);
    // Two more steps and one more answer: 3 + 2 + 1 = 6.
    QTRY_COMPARE(changed.count(), 6);
    QCOMPARE(panel.requestsTo(pollRoute).size(), 2);

    rig.timers.advance(1000); // 5 s: the countdown ends the session
    QCOMPARE(c->remainingSeconds(), 0);
    QCOMPARE(c->state(), TgLoginState::expired);
    // Reaching 0 and expiring share a single signal, so the count goes from 6 to 7, not 8.
    QCOMPARE(changed.count(), 7);
    QVERIFY(rig.timers.running().isEmpty());
    // With a poll timer still alive, ten more seconds would send further requests; the wait after
    // it gives pending events a turn before counting.
    rig.timers.advance(10000);
    QTest::qWait(0);
    QCOMPARE(panel.requestsTo(pollRoute).size(), 2);
    QCOMPARE(changed.count(), 7);
}

void TestTgLoginController::countdownFromOneExpires()
{
    FakePanel panel;
    Rig rig(panel);
    panel.reply("POST", createRoute, panel.ok(sessionAnswer(1)));
    auto c = rig.make();
    tst::await(c->start());
    QSignalSpy changed(c.get(), &TgLoginController::changed);
    // Calls the countdown step directly: from 1 it must reach 0 and expire in the same step, not
    // wait at 0 for another.
    c->tick();
    QCOMPARE(c->remainingSeconds(), 0);
    QCOMPARE(c->state(), TgLoginState::expired);
    QCOMPARE(changed.count(), 1);
    c->tick(); // no longer pending
    QCOMPARE(changed.count(), 1);
}

void TestTgLoginController::realTimersEndTheSessionFromTheirOwnTick()
{
    FakePanel panel;
    tst::PanelSession session(panel, false);
    panel.reply("POST", createRoute, panel.ok(sessionAnswer(1)));
    // No timer factory is passed, so the controller uses its own real timers.
    TgLoginController c(session.api(), []() -> QCoro::Task<> { co_return; });
    tst::await(c.start());
    QCOMPARE(c.state(), TgLoginState::pending);
    // The countdown's first step (after 1 s) cancels both timers from inside its own tick.
    QTRY_COMPARE_WITH_TIMEOUT(c.state(), TgLoginState::expired, 10000);
    // The session ends at 1 s, before the first poll would be due at 2 s.
    QCOMPARE(panel.requestsTo(pollRoute).size(), 0);
}

void TestTgLoginController::overlappingPollsAreSkipped()
{
    FakePanel panel;
    Rig rig(panel);
    auto c = rig.make();
    tst::await(c->start());
    // The delay of 200 ms keeps the first poll open while the other triggers below are tried.
    panel.reply("GET", pollRoute, panel.ok(Json {{"status", "pending"}}).after(200));

    auto first = c->pollOnce();
    // Makes sure the first request has really arrived, so the calls below do overlap it.
    QVERIFY(rig.waitForRequests(pollRoute, 1));
    // Three triggers meet the open poll: resume(), the timer at 2 s and a direct pollOnce(). None
    // may send a second request.
    c->resume();
    rig.timers.advance(2000);
    tst::await(c->pollOnce());
    tst::await(std::move(first));
    QCOMPARE(panel.requestsTo(pollRoute).size(), 1);

    // With no poll running, resume polls at once.
    c->resume();
    QVERIFY(rig.waitForRequests(pollRoute, 2));
}

void TestTgLoginController::retryDropsTheEarlierAnswer()
{
    FakePanel panel;
    Rig rig(panel);
    int calls = 0;
    // The first session's answer is held back for 300 ms and the second comes at once, so the
    // older answer arrives last. Different tokens and lifetimes, 100 and 200, show which one was
    // kept.
    panel.on("POST", createRoute, [&](const tst::PanelRequest&) {
        ++calls;
        Json a = sessionAnswer(calls == 1 ? 100 : 200);
        a["token"] = calls == 1 ? "first_session_token_1" : "second_session_token_2";
        return panel.ok(a).after(calls == 1 ? 300 : 0);
    });
    auto c = rig.make();
    auto first = c->start();
    // Without this wait the second start() could reach the panel first and the two answers would
    // be swapped.
    QVERIFY(rig.waitForRequests(createRoute, 1));
    tst::await(c->start());
    QCOMPARE(c->session()->token(), u"second_session_token_2"_qs);

    QSignalSpy changed(c.get(), &TgLoginController::changed);
    // Lets the late answer come in. It must neither replace the session nor emit a signal.
    tst::await(std::move(first));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(c->session()->token(), u"second_session_token_2"_qs);
    QCOMPARE(c->remainingSeconds(), 200);
    // One pair of timers: had the late answer started its own, four would be running.
    QCOMPARE(rig.timers.running(), (QList<qint64> {2000, 1000}));
}

void TestTgLoginController::ownerGoingDuringAPollDropsItsAnswer_data()
{
    ownerGoesRows();
}

void TestTgLoginController::ownerGoingDuringAPollDropsItsAnswer()
{
    QFETCH(bool, deleted);
    FakePanel panel;
    Rig rig(panel);
    auto c = rig.make();
    tst::await(c->start());
    panel.reply(
        "GET", pollRoute, panel.ok(Json {{"status", "approved"}, {"token", "t"}, {"auth_data", "a"}}).after(100));
    int notified = 0;
    connect(c.get(), &TgLoginController::changed, this, [&] { ++notified; });

    auto poll = c->pollOnce();
    QVERIFY(rig.waitForRequests(pollRoute, 1));
    if (deleted) {
        // Destroys the controller while its poll is suspended. The coroutine still resumes
        // afterwards, so it may not touch the object without first finding out whether it is gone.
        c.reset();
    } else {
        c->dispose();
        // dispose() stops the timers at once, without waiting for the open poll.
        QVERIFY(rig.timers.running().isEmpty());
    }
    // The approving answer arrives now, with no owner left. The task must still finish normally.
    tst::await(std::move(poll));

    QCOMPARE(notified, 0);
    QCOMPARE(rig.approvals, 0);
    // Nothing was written yet when the owner left, so the approval is dropped as a whole: no entry
    // and no callback.
    QVERIFY(rig.session.secureStore().entries().isEmpty());
    if (deleted)
        return;
    QCOMPARE(c->state(), TgLoginState::pending);
    // A later start still asks, but its answer changes nothing.
    tst::await(c->start());
    QCOMPARE(notified, 0);
    // After dispose() the call still sets loading, but without a signal, and the answer that would
    // lead to pending is ignored.
    QCOMPARE(c->state(), TgLoginState::loading);
}

namespace {
// A secure store whose writes finish a moment later, as the system keychain's do; `writing` is
// told when the first write begins.
class SlowSecureStore final : public SecureStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override { return inner.read(std::move(key)); }
    QCoro::Task<> write(QString key, QString value) override
    {
        // Empties `writing` before calling it, so the hook runs at the first write alone and not
        // again for the second credential.
        if (writing)
            std::exchange(writing, nullptr)();
        // Suspends the write after the hook has run, so the rest of the storing happens with the
        // owner already gone. Key and value are taken by value and so live in the coroutine across
        // the pause.
        co_await async::delay(std::chrono::milliseconds(20));
        co_await inner.write(std::move(key), std::move(value));
    }
    QCoro::Task<> remove(QString key) override { return inner.remove(std::move(key)); }

    MemorySecureStore inner;
    std::function<void()> writing;
};
} // namespace

void TestTgLoginController::approvalBeingStoredOutlivesTheController_data()
{
    ownerGoesRows();
}

void TestTgLoginController::approvalBeingStoredOutlivesTheController()
{
    QFETCH(bool, deleted);
    FakePanel panel;
    Rig rig(panel);
    SlowSecureStore store;
    rig.session.folders().provide([&](AppRoot::Provided& p) { p.secureStore = &store; });
    // Drops what ApiConfig remembers, so nothing cached before the store was swapped is used in
    // place of the slow one.
    ApiConfig::forgetCaches();
    auto c = rig.make();
    tst::await(c->start());
    panel.reply("GET", pollRoute, panel.ok(Json {{"status", "approved"}, {"token", "t"}, {"auth_data", "a"}}));
    // The owner goes while the approved sign-in is being written.
    store.writing = [&] {
        if (deleted)
            c.reset();
        else
            c->dispose();
    };
    auto poll = c->pollOnce();
    // Completes after the writes, so the store can be checked right away.
    tst::await(std::move(poll));

    // The sign-in is stored and its owner told, so no sign-in is left behind a screen that never opens.
    QCOMPARE(store.inner.entries().value(QString::fromLatin1(ApiConfig::tokenKey)), u"t"_qs);
    // Once storing has begun the approval is carried through, callback included, even with the
    // controller deleted. An owner that leaves before the answer comes gets neither.
    QCOMPARE(rig.approvals, 1);
    // A disposed controller finishes the storing but no longer changes its own state, so it stays
    // pending.
    if (!deleted)
        QCOMPARE(c->state(), TgLoginState::pending);
}

QTEST_MAIN(TestTgLoginController)
#include "tst_tg_login_controller.moc"
