#include "panel/api_config.h"
#include "panel/user_data_service.h"
#include "panel/v2board_api_exception.h"
#include "platform/preferences.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include <QTest>

using namespace std::chrono_literals;
using tst::FakePanel;
using tst::PanelReply;

namespace {

enum Kind { User, Subscribe, Config, Plans, Notices };

const char* routeOf(int kind)
{
    switch (kind) {
    case User:
        return "/user/info";
    case Subscribe:
        return "/user/getSubscribe";
    case Config:
        return "/user/comm/config";
    case Plans:
        return "/user/plan/fetch";
    default:
        return "/user/notice/fetch";
    }
}

void fetch(UserDataService& s, int kind, bool force = false)
{
    switch (kind) {
    case User:
        tst::await(s.getUserInfo(force));
        break;
    case Subscribe:
        tst::await(s.getSubscribeInfo(force));
        break;
    case Config:
        tst::await(s.getCommConfig(force));
        break;
    case Plans:
        tst::await(s.getPlans(force));
        break;
    default:
        tst::await(s.getNotices(force));
        break;
    }
}

template <typename T>
QString idsOf(const QList<T>& list)
{
    QStringList ids;
    for (const T& item : list)
        ids << QString::number(item.id());
    return QStringLiteral("ids:") + ids.join(u',');
}

} // namespace

class TestUserDataService : public QObject {
    Q_OBJECT

private slots:
    void lifetimes_data();
    void lifetimes();
    void answerShapes_data();
    void answerShapes();
    void failedRefreshKeepsTheEarlierValue();
    void expiredValueIsNotServedForAFailure();
    void accountPageDataRefreshesAllThree();
    void accountPageDataStartsAllThreeAtOnce();
    void clearCacheForgetsEverything();
    void answerArrivingAfterClearCacheIsNotKept();
    void signOutClearsTheStoredSignInAndTheCaches();
    void signOutStopsAtAStoreFailure();
};

void TestUserDataService::lifetimes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("lifetime");
    QTest::newRow("user information") << int(User) << 60;
    QTest::newRow("subscription") << int(Subscribe) << 30;
    QTest::newRow("common configuration") << int(Config) << 3600;
    QTest::newRow("plans") << int(Plans) << 300;
    QTest::newRow("notices") << int(Notices) << 120;
}

void TestUserDataService::lifetimes()
{
    QFETCH(int, kind);
    QFETCH(int, lifetime);
    FakePanel panel;
    tst::PanelSession session(panel);
    tst::ClockOverride clock;
    UserDataService& service = UserDataService::instance();
    const QString route = routeOf(kind);

    fetch(service, kind);
    QCOMPARE(panel.count("GET", route), 1);
    // Age in whole seconds, truncated: lifetime - 1 s and 999 ms is still valid.
    clock.advance(qint64(lifetime) * 1000 - 1);
    fetch(service, kind);
    QCOMPARE(panel.count("GET", route), 1);
    clock.advance(1);
    fetch(service, kind);
    QCOMPARE(panel.count("GET", route), 2);
    // A forced call asks again and restarts the lifetime.
    clock.advance(1000);
    fetch(service, kind, true);
    QCOMPARE(panel.count("GET", route), 3);
    clock.advance(qint64(lifetime) * 1000 - 1);
    fetch(service, kind);
    QCOMPARE(panel.count("GET", route), 3);
}

void TestUserDataService::answerShapes_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("expected"); // a summary of the record, or "TypeError"

    QTest::newRow("plans data object gives none") << int(Plans) << QByteArray(R"({"data":{"id":1}})") << "ids:";
    QTest::newRow("plans data missing gives none") << int(Plans) << QByteArray(R"({"status":"success"})") << "ids:";
    QTest::newRow("plans element not an object") << int(Plans) << QByteArray(R"({"data":[{"id":1},2]})") << "TypeError";
    QTest::newRow("notices list, extra keys ignored")
        << int(Notices) << QByteArray(R"({"data":[{"id":3},{"id":"4"}],"total":2})") << "ids:3,4";
    QTest::newRow("notices data text gives none") << int(Notices) << QByteArray(R"({"data":"x"})") << "ids:";
    QTest::newRow("subscription without data")
        << int(Subscribe) << QByteArray(R"({"message":"ok"})") << "url:none|0+0/none|expires:none|plan:none";
    QTest::newRow("subscription data null")
        << int(Subscribe) << QByteArray(R"({"data":null})") << "url:none|0+0/none|expires:none|plan:none";
    QTest::newRow("subscription data list") << int(Subscribe) << QByteArray(R"({"data":[]})") << "TypeError";
    QTest::newRow("subscription read once")
        << int(Subscribe)
        << QByteArray(R"({"data":{"subscribe_url":"https://s.example/x","u":"5","d":7,"transfer_enable":100,)"
                      R"("expired_at":0,"plan":{"name":"Pro"},"reset_day":null}})")
        << "url:https://s.example/x|5+7/100|expires:0|plan:Pro";
    QTest::newRow("subscription plan without a name")
        << int(Subscribe) << QByteArray(R"({"data":{"plan":{},"expired_at":null}})")
        << "url:none|0+0/none|expires:none|plan:unnamed";
    QTest::newRow("configuration read") << int(Config)
                                        << QByteArray(R"({"data":{"currency_symbol":"$","is_telegram":1}})") << "$|1";
    QTest::newRow("configuration without data") << int(Config) << QByteArray(R"({"status":200})") << "¥|0";
    QTest::newRow("user information without data") << int(User) << QByteArray(R"({"status":200})") << "user:|0";
    QTest::newRow("user information") << int(User) << QByteArray(R"({"data":{"email":"a@b.example","balance":"120"}})")
                                      << "user:a@b.example|120";
    QTest::newRow("user information data text") << int(User) << QByteArray(R"({"data":"x"})") << "TypeError";
}

void TestUserDataService::answerShapes()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, answer);
    QFETCH(QString, expected);

    FakePanel panel;
    panel.reply("GET", routeOf(kind), PanelReply::raw(200, answer, "application/json"));
    tst::PanelSession session(panel);
    UserDataService& service = UserDataService::instance();
    auto value = [&]() -> QString {
        switch (kind) {
        case User: {
            const UserInfo u = tst::await(service.getUserInfo());
            return "user:" + u.email() + "|" + QString::number(u.balance());
        }
        case Subscribe: {
            const SubscribeInfo i = tst::await(service.getSubscribeInfo());
            const auto opt = [](std::optional<qint64> v) { return v ? QString::number(*v) : QStringLiteral("none"); };
            return "url:" + i.subscribeUrl().value_or(QStringLiteral("none")) + "|" + QString::number(i.uploaded())
                + "+" + QString::number(i.downloaded()) + "/" + opt(i.transferEnable())
                + "|expires:" + opt(i.expiredAt())
                + "|plan:" + (i.hasPlan() ? i.planName().value_or(QStringLiteral("unnamed")) : QStringLiteral("none"));
        }
        case Config: {
            const CommConfig c = tst::await(service.getCommConfig());
            return c.currencySymbol() + "|" + QString::number(int(c.isTelegram()));
        }
        case Plans:
            return idsOf(tst::await(service.getPlans()));
        default:
            return idsOf(tst::await(service.getNotices()));
        }
    };
    if (expected == u"TypeError") {
        QVERIFY_THROWS_EXCEPTION(TypeError, value());
        return;
    }
    QCOMPARE(value(), expected);
    // Whatever the shape, the value is cached like any other.
    QCOMPARE(value(), expected);
    QCOMPARE(panel.requests().size(), 1);
}

void TestUserDataService::failedRefreshKeepsTheEarlierValue()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    UserDataService& service = UserDataService::instance();
    QCOMPARE(tst::await(service.getNotices()).size(), 2);

    panel.reply("GET", "/user/notice/fetch", PanelReply::json(200, Json {{"data", Json::array({1})}}));
    QVERIFY_THROWS_EXCEPTION(TypeError, tst::await(service.getNotices(true)));
    panel.reply("GET", "/user/notice/fetch", PanelReply::json(500, Json {{"message", "维护中"}}));
    QVERIFY_THROWS_EXCEPTION(V2BoardApiException, tst::await(service.getNotices(true)));
    QCOMPARE(tst::await(service.getNotices()).size(), 2);
    QCOMPARE(panel.count("GET", "/user/notice/fetch"), 3);
}

void TestUserDataService::expiredValueIsNotServedForAFailure()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    tst::ClockOverride clock;
    UserDataService& service = UserDataService::instance();
    tst::await(service.getSubscribeInfo());
    clock.advance(30'000);
    panel.reply("GET", "/user/getSubscribe", PanelReply::json(403, Json {{"message", "未登录或登陆已过期"}}));
    QVERIFY_THROWS_EXCEPTION(V2BoardApiException, tst::await(service.getSubscribeInfo()));
}

void TestUserDataService::accountPageDataRefreshesAllThree()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    UserDataService& service = UserDataService::instance();
    tst::await(service.getAccountPageData());
    QCOMPARE(panel.requests().size(), 3);
    tst::await(service.getAccountPageData());
    QCOMPARE(panel.requests().size(), 3);

    panel.account.balance = 9900;
    const auto page = tst::await(service.getAccountPageData(true));
    QCOMPARE(panel.requests().size(), 6);
    QCOMPARE(page.user.balance(), 9900);
    QVERIFY(page.subscribe.subscribeUrl().has_value());
    QCOMPARE(page.config.currencySymbol(), QStringLiteral("¥"));
    // The forced call refreshed the caches: a plain read is served from memory.
    QCOMPARE(tst::await(service.getUserInfo()).balance(), 9900);
    tst::await(service.getSubscribeInfo());
    tst::await(service.getCommConfig());
    QCOMPARE(panel.requests().size(), 6);
}

void TestUserDataService::accountPageDataStartsAllThreeAtOnce()
{
    FakePanel panel;
    panel.reply("GET", "/user/comm/config", PanelReply::hang());
    tst::PanelSession session(panel);
    UserDataService service(session.api(300ms));
    // The first of the three never answers; the other two were asked all the same.
    QVERIFY_THROWS_EXCEPTION(TimeoutError, tst::await(service.getAccountPageData()));
    QCOMPARE(panel.requests().size(), 3);
    QCOMPARE(panel.count("GET", "/user/info"), 1);
    QCOMPARE(panel.count("GET", "/user/getSubscribe"), 1);
}

void TestUserDataService::clearCacheForgetsEverything()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    UserDataService& service = UserDataService::instance();
    for (int kind = User; kind <= Notices; ++kind)
        fetch(service, kind);
    QCOMPARE(panel.requests().size(), 5);
    service.clearCache();
    for (int kind = User; kind <= Notices; ++kind)
        fetch(service, kind);
    QCOMPARE(panel.requests().size(), 10);
}

void TestUserDataService::answerArrivingAfterClearCacheIsNotKept()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    panel.script("GET", "/user/info", {panel.ok(Json {{"email", "previous@example.com"}}).after(200)});
    UserDataService& service = UserDataService::instance();

    auto running = service.getUserInfo();
    // Signed out while the request runs: the old user's answer must not be served to the next one.
    service.clearCache();
    QCOMPARE(tst::await(std::move(running)).email(), QStringLiteral("previous@example.com"));
    QCOMPARE(tst::await(service.getUserInfo()).email(), panel.account.email);
    QCOMPARE(panel.count("GET", "/user/info"), 2);
}

void TestUserDataService::signOutClearsTheStoredSignInAndTheCaches()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    UserDataService& service = UserDataService::instance();
    tst::await(service.getUserInfo());
    tst::await(service.getPlans());
    // A value an earlier build left in the preferences goes too.
    Preferences::instance().setString("api_auth_data", "legacy");

    ApiConfig config;
    tst::await(config.clearAuth());
    QCOMPARE(tst::await(config.getToken()), std::nullopt);
    QCOMPARE(tst::await(config.getAuthData()), std::nullopt);
    QVERIFY(session.secureStore().entries().isEmpty());
    QVERIFY(!Preferences::instance().contains("api_token"));
    QVERIFY(!Preferences::instance().contains("api_auth_data"));
    // The active panel origin stays chosen.
    QVERIFY(Preferences::instance().contains(RemoteConfigService::activeDomainKey));

    // Within the lifetime, the next read asks the panel, now without a sign-in.
    QVERIFY_THROWS_EXCEPTION(V2BoardApiException, tst::await(service.getUserInfo()));
    QCOMPARE(panel.count("GET", "/user/info"), 2);
    QVERIFY(!panel.last().hasHeader("Authorization"));
    QVERIFY(!panel.last().hasHeader("api_key"));
}

void TestUserDataService::signOutStopsAtAStoreFailure()
{
    FakePanel panel;
    tst::PanelSession session(panel);
    UserDataService& service = UserDataService::instance();
    tst::await(service.getUserInfo());

    session.secureStore().failWith("PlatformError");
    QVERIFY_THROWS_EXCEPTION(SecureStoreError, tst::await(ApiConfig().clearAuth()));
    session.secureStore().failWith(nullptr);
    // The steps after the failure did not run: the stored values and the caches are still there.
    QCOMPARE(session.secureStore().entries().size(), 2);
    tst::await(service.getUserInfo());
    QCOMPARE(panel.count("GET", "/user/info"), 1);
}

QTEST_GUILESS_MAIN(TestUserDataService)
#include "tst_user_data_service.moc"
