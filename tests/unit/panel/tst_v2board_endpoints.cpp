#include "core/build_settings.h"
#include "panel/plan.h"
#include "panel/user_data_service.h"
#include "panel/v2board_api.h"
#include "panel/v2board_api_exception.h"
#include "support/fake_panel.h"
#include "support/operation_table.h"
#include "support/panel_session.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <vector>

using tst::FakePanel;
using tst::PanelReply;

namespace {

using Shape = tst::Operation<V2BoardApi>;

template <typename F>
Shape::Run call(F f)
{
    return tst::operation<V2BoardApi>(f);
}

const std::vector<Shape>& shapes()
{
    using A = const V2BoardApi&;
    static const std::vector<Shape> all = {
        {"getUserInfo", call([](A a) { return a.getUserInfo(); }), "GET", "/user/info", true, "", ""},
        {"getUserSubscribe", call([](A a) { return a.getUserSubscribe(); }), "GET", "/user/getSubscribe", true, "", ""},
        {"getUserCommonConfig", call([](A a) { return a.getUserCommonConfig(); }), "GET", "/user/comm/config", true, "",
            ""},
        {"fetchNotice", call([](A a) { return a.fetchNotice(); }), "GET", "/user/notice/fetch", true, "", ""},
        {"getPlans", call([](A a) { return a.getPlans(); }), "GET", "/user/plan/fetch", true, "", ""},
        {"getPaymentMethods", call([](A a) { return a.getPaymentMethods(); }), "GET", "/user/order/getPaymentMethod",
            true, "", ""},
        {"saveOrder without coupon", call([](A a) { return a.saveOrder(7, "month_price", QString()); }), "POST",
            "/user/order/save", true, "", R"({"plan_id":"7","period":"month_price"})"},
        {"saveOrder with coupon", call([](A a) { return a.saveOrder(7, "year_price", "SAVE10"); }), "POST",
            "/user/order/save", true, "", R"({"plan_id":"7","period":"year_price","coupon_code":"SAVE10"})"},
        {"checkoutOrder", call([](A a) { return a.checkoutOrder("T1", 3); }), "POST", "/user/order/checkout", true, "",
            R"({"trade_no":"T1","method":"3"})"},
        {"checkOrder", call([](A a) { return a.checkOrder("T 1"); }), "GET", "/user/order/check", true,
            "trade_no=T%201", ""},
        {"cancelOrder", call([](A a) { return a.cancelOrder("T1"); }), "POST", "/user/order/cancel", true, "",
            R"({"trade_no":"T1"})"},
        {"fetchOrders", call([](A a) { return a.fetchOrders(); }), "GET", "/user/order/fetch", true, "", ""},
        {"fetchInviteData", call([](A a) { return a.fetchInviteData(); }), "GET", "/user/invite/fetch", true, "", ""},
        {"fetchInviteDetails", call([](A a) { return a.fetchInviteDetails(); }), "GET", "/user/invite/details", true,
            "", ""},
        {"generateInviteCode", call([](A a) { return a.generateInviteCode(); }), "GET", "/user/invite/save", true, "",
            ""},
        {"fetchPanelAppUrl", call([](A a) { return a.fetchPanelAppUrl(); }), "GET", "/guest/comm/config", false, "",
            ""},
        {"redeemGiftCard", call([](A a) { return a.redeemGiftCard("GIFT-2024-ABCD"); }), "POST",
            "/user/gift-card/redeem", true, "", R"({"code":"GIFT-2024-ABCD"})"},
        {"fetchAccountProfile", call([](A a) { return a.fetchAccountProfile(); }), "GET",
            "/guest/miniapp/account/profile", true, "", ""},
        {"updateAccountPassword without old",
            call([](A a) { return a.updateAccountPassword("newpass123", QString()); }), "POST",
            "/guest/miniapp/account/password", true, "", R"({"new_password":"newpass123"})"},
        {"updateAccountPassword with old", call([](A a) { return a.updateAccountPassword("newpass123", " old pw "); }),
            "POST", "/guest/miniapp/account/password", true, "",
            R"({"old_password":" old pw ","new_password":"newpass123"})"},
        {"bindAccountEmail", call([](A a) { return a.bindAccountEmail(" n@e.example ", " 123456 "); }), "POST",
            "/guest/miniapp/account/email/bind", true, "", R"({"new_email":"n@e.example","code":"123456"})"},
        {"sendBindEmailCode", call([](A a) { return a.sendBindEmailCode(" n@e.example "); }), "POST",
            "/guest/miniapp/account/email/send-code", true, "", R"({"new_email":"n@e.example"})"},
        {"updateUsername", call([](A a) { return a.updateUsername(" new_name "); }), "POST",
            "/guest/miniapp/account/username", true, "", R"({"username":"new_name"})"},
        {"unbindTelegram", call([](A a) { return a.unbindTelegram(); }), "POST", "/guest/miniapp/tg/unbind", true, "",
            "{}"},
        {"loginByAccount", call([](A a) { return a.loginByAccount(" user@example.com ", " pw "); }), "POST",
            "/guest/miniapp/account/login", false, "", R"({"identifier":"user@example.com","password":" pw "})"},
        {"emailCodeLogin", call([](A a) { return a.emailCodeLogin(" user@example.com ", " 123456 "); }), "POST",
            "/guest/miniapp/email/login", false, "", R"({"email":"user@example.com","email_code":"123456"})"},
        {"sendEmailLoginCode", call([](A a) { return a.sendEmailLoginCode(" user@example.com "); }), "POST",
            "/guest/miniapp/email/send", false, "", R"({"email":"user@example.com"})"},
        {"registerAccount minimal", call([](A a) { return a.registerAccount(" a@b.example", "password1", "", ""); }),
            "POST", "/passport/auth/register", false, "", R"({"email":" a@b.example","password":"password1"})"},
        {"registerAccount full",
            call([](A a) { return a.registerAccount("a@b.example", "password1", "123456", "INV8"); }), "POST",
            "/passport/auth/register", false, "",
            R"({"email":"a@b.example","password":"password1","invite_code":"INV8","email_code":"123456"})"},
        {"forgetPassword", call([](A a) { return a.forgetPassword("a@b.example", "123456", "password1"); }), "POST",
            "/passport/auth/forget", false, "",
            R"({"email":"a@b.example","email_code":"123456","password":"password1"})"},
        {"createTelegramLoginSession", call([](A a) { return a.createTelegramLoginSession("windows"); }), "POST",
            "/guest/miniapp/tg/auth/create", false, "", R"({"platform":"windows"})"},
        {"pollTelegramLoginSession", call([](A a) { return a.pollTelegramLoginSession("tgsess_1"); }), "GET",
            "/guest/miniapp/tg/auth/poll", false, "token=tgsess_1", ""},
        {"getLoginPanel", call([](A a) { return a.getLoginPanel(); }), "GET", "/guest/clientLinks/loginPanel", false,
            "", ""},
        {"markChannel", call([](A a) { return a.markChannel(); }), "POST", "/user/miniapp/channel", true, "",
            R"({"channel":"lumeno"})"},
        {"getLumenoLinks", call([](A a) { return a.getLumenoLinks(); }), "GET", "/user/miniapp/edition/lumeno/links",
            true, "", ""},
        {"getClientAnnouncement", call([](A a) { return a.getClientAnnouncement(); }), "GET",
            "/user/clientLinks/announcement", true, "", ""},
        {"tvLoginScan", call([](A a) { return a.tvLoginScan("12345678"); }), "POST", "/user/tv-login/scan", true, "",
            R"({"code":"12345678"})"},
        {"tvLoginConfirm", call([](A a) { return a.tvLoginConfirm("12345678"); }), "POST", "/user/tv-login/confirm",
            true, "", R"({"code":"12345678"})"},
        {"tvLoginCancel", call([](A a) { return a.tvLoginCancel("12345678"); }), "POST", "/user/tv-login/cancel", true,
            "", R"({"code":"12345678"})"},
    };
    return all;
}

} // namespace

class TestV2BoardEndpoints : public QObject {
    Q_OBJECT

private slots:
    void requestShapes_data();
    void requestShapes();
    void sendEmailVerifyEnciphersItsParameters();
    void plansFallBackToTheGuestRoute_data();
    void plansFallBackToTheGuestRoute();
    void giftCards_data();
    void giftCards();
    void panelAppUrl_data();
    void panelAppUrl();
    void inviteDetailShapes_data();
    void inviteDetailShapes();
    void inviteDataNeedsAnObject_data();
    void inviteDataNeedsAnObject();
    void bothPanelFlavoursReadAlike_data();
    void bothPanelFlavoursReadAlike();
};

void TestV2BoardEndpoints::requestShapes_data()
{
    tst::addOperationRows(shapes());
}

void TestV2BoardEndpoints::requestShapes()
{
    QFETCH(int, index);
    FakePanel panel(FakePanel::Flavour::Xboard);
    tst::PanelSession session(panel);
    tst::verifyRequestShape(shapes()[size_t(index)], panel, session.api());
}

void TestV2BoardEndpoints::sendEmailVerifyEnciphersItsParameters()
{
    // Made once with: openssl enc -aes-128-ecb -K <hex of the key> -base64
    QCOMPARE(V2BoardApi::emailVerifyParams(" 测试@例子.cn ", "TestVerifyKey-16"),
        QStringLiteral("LR2QI2TB6Y19Z2IComrKSPBTDwVWdmzWiGModPuH0XjcUrvt/N1N3w8ZQrEqk0lb"));
    QCOMPARE(V2BoardApi::emailVerifyParams("user@example.com", "MOSS_73LAMP_ELK!"),
        QStringLiteral("Rfac9cntqMIpz7Kn1YbfpfLTZHOZd8e9TQefeQE4JdQ6jfxFWD/oDcJYHTsfYv7I"));

    FakePanel panel;
    panel.emailVerifyKey = buildsettings::panelEmailVerifyKey.toUtf8();
    tst::PanelSession session(panel);
    tst::await(session.api().sendEmailVerify("new.user@example.com"));
    QCOMPARE(panel.lastVerifiedEmail, QStringLiteral("new.user@example.com"));
    QVERIFY(!panel.last().hasHeader("Authorization"));
    const Json body = *panel.last().json();
    QVERIFY(body.is_object() && body.size() == 1 && body.contains("params"));
}

void TestV2BoardEndpoints::plansFallBackToTheGuestRoute_data()
{
    QTest::addColumn<int>("userStatus");
    QTest::addColumn<bool>("guestAsked");
    QTest::addColumn<int>("failsWith");
    QTest::newRow("user route answers") << 200 << false << 0;
    QTest::newRow("404 asks the guest route") << 404 << true << 0;
    QTest::newRow("401 is passed on") << 401 << false << 401;
    QTest::newRow("500 is passed on") << 500 << false << 500;
}

void TestV2BoardEndpoints::plansFallBackToTheGuestRoute()
{
    QFETCH(int, userStatus);
    QFETCH(bool, guestAsked);
    QFETCH(int, failsWith);

    FakePanel panel;
    if (userStatus != 200)
        panel.reply("GET", "/user/plan/fetch", PanelReply::json(userStatus, Json {{"message", "x"}}));
    tst::PanelSession session(panel);
    try {
        const QList<Plan> plans = tst::await(session.api().getPlans());
        QCOMPARE(failsWith, 0);
        QCOMPARE(plans.size(), 2);
    } catch (const V2BoardApiException& e) {
        QCOMPARE(e.statusCode(), failsWith);
    }
    QCOMPARE(panel.count("GET", "/guest/plan/fetch"), guestAsked ? 1 : 0);
    if (guestAsked)
        QVERIFY(!panel.last().hasHeader("Authorization"));
}

void TestV2BoardEndpoints::giftCards_data()
{
    QTest::addColumn<int>("firstStatus");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("secondStatus"); // 0: the second route is not asked
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("result"); // 1 true, 0 false, else the status it fails with

    QTest::newRow("data true") << 200 << QByteArray(R"({"data":true})") << 0 << QByteArray() << 1;
    QTest::newRow("status success") << 200 << QByteArray(R"({"status":"Success","data":null})") << 0 << QByteArray()
                                    << 1;
    QTest::newRow("non-empty object") << 200 << QByteArray(R"({"data":{"x":1}})") << 0 << QByteArray() << 1;
    QTest::newRow("data false, then true")
        << 200 << QByteArray(R"({"data":false})") << 200 << QByteArray(R"({"data":true,"type":1,"value":500})") << 1;
    QTest::newRow("empty object, then false")
        << 200 << QByteArray(R"({"data":{}})") << 200 << QByteArray(R"({"data":false})") << 0;
    QTest::newRow("second data not a truth value")
        << 200 << QByteArray(R"({"data":0})") << 200 << QByteArray(R"({"data":1})") << 0;
    QTest::newRow("404, then true") << 404 << QByteArray(R"({"message":""})") << 200 << QByteArray(R"({"data":true})")
                                    << 1;
    QTest::newRow("405, then true") << 405 << QByteArray() << 200 << QByteArray(R"({"data":true})") << 1;
    QTest::newRow("400 is passed on") << 400 << QByteArray(R"({"message":"兑换码无效"})") << 0 << QByteArray() << 400;
    QTest::newRow("second route fails") << 404 << QByteArray() << 500 << QByteArray(R"({"message":"兑换码无效"})")
                                        << 500;
}

void TestV2BoardEndpoints::giftCards()
{
    QFETCH(int, firstStatus);
    QFETCH(QByteArray, first);
    QFETCH(int, secondStatus);
    QFETCH(QByteArray, second);
    QFETCH(int, result);

    FakePanel panel;
    panel.reply("POST", "/user/gift-card/redeem", PanelReply::raw(firstStatus, first, "application/json"));
    panel.reply("POST", "/user/redeemgiftcard", PanelReply::raw(secondStatus, second, "application/json"));
    tst::PanelSession session(panel);
    try {
        const bool redeemed = tst::await(session.api().redeemGiftCard("CODE1234"));
        QCOMPARE(int(redeemed), result);
    } catch (const V2BoardApiException& e) {
        QCOMPARE(e.statusCode(), result);
    }
    QCOMPARE(panel.count("POST", "/user/redeemgiftcard"), secondStatus ? 1 : 0);
    if (secondStatus) {
        QCOMPARE(panel.last().body, QByteArray(R"({"giftcard":"CODE1234"})"));
        QVERIFY(panel.last().hasHeader("Authorization"));
    }
}

void TestV2BoardEndpoints::panelAppUrl_data()
{
    QTest::addColumn<QByteArray>("guest"); // raw answer, or a status number
    QTest::addColumn<QByteArray>("user"); // raw answer, or a status number; empty: not asked
    QTest::addColumn<QString>("expected"); // "<none>", "<fails>" or the address

    QTest::newRow("guest gives it") << QByteArray(R"({"data":{"app_url":" https://app.example/ "}})") << QByteArray()
                                    << "https://app.example/";
    QTest::newRow("\"null\" counts as missing")
        << QByteArray(R"({"data":{"app_url":"null"}})") << QByteArray(R"({"data":{"app_url":"https://u.example"}})")
        << "https://u.example";
    QTest::newRow("blanks count as missing")
        << QByteArray(R"({"data":{"app_url":"   "}})") << QByteArray(R"({"data":{"app_url":null}})") << "<none>";
    QTest::newRow("no scheme or host") << QByteArray(R"({"data":{"app_url":"app.example"}})")
                                       << QByteArray(R"({"data":{"app_url":"mailto:x"}})") << "<none>";
    QTest::newRow("data not an object") << QByteArray(R"({"data":["https://a.example"]})")
                                        << QByteArray(R"({"data":{"app_url":"https://u.example"}})")
                                        << "https://u.example";
    QTest::newRow("guest route fails the call") << QByteArray("500") << QByteArray() << "<fails>";
    QTest::newRow("user route refusal gives none") << QByteArray(R"({"data":{}})") << QByteArray("403") << "<none>";
}

void TestV2BoardEndpoints::panelAppUrl()
{
    QFETCH(QByteArray, guest);
    QFETCH(QByteArray, user);
    QFETCH(QString, expected);

    auto replyFor = [](const QByteArray& form) {
        bool isStatus = false;
        const int status = form.toInt(&isStatus);
        return isStatus ? PanelReply::json(status, Json {{"message", "x"}})
                        : PanelReply::raw(200, form, "application/json");
    };
    FakePanel panel;
    panel.reply("GET", "/guest/comm/config", replyFor(guest));
    if (!user.isEmpty())
        panel.reply("GET", "/user/comm/config", replyFor(user));
    else
        panel.remove("GET", "/user/comm/config");
    tst::PanelSession session(panel);
    try {
        QCOMPARE(tst::await(session.api().fetchPanelAppUrl()).value_or("<none>"), expected);
    } catch (const V2BoardApiException&) {
        QCOMPARE(QStringLiteral("<fails>"), expected);
    }
    QCOMPARE(panel.count("GET", "/user/comm/config"), user.isEmpty() ? 0 : 1);
}

void TestV2BoardEndpoints::inviteDetailShapes_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("count"); // -1: TypeError

    const QByteArray item = R"({"commission_status":2,"commission_balance":150,"created_at":1700000000})";
    QTest::newRow("list") << QByteArray(R"({"data":[)" + item + "," + item + "]}") << 2;
    QTest::newRow("list inside data") << QByteArray(R"({"data":{"data":[)" + item + R"(],"total":1}})") << 1;
    QTest::newRow("data text") << QByteArray(R"({"data":"none"})") << 0;
    QTest::newRow("inner data not a list") << QByteArray(R"({"data":{"data":{"a":1}}})") << 0;
    QTest::newRow("no data") << QByteArray(R"({"total":0})") << 0;
    QTest::newRow("element not an object") << QByteArray(R"({"data":[)" + item + ",5]}") << -1;
}

void TestV2BoardEndpoints::inviteDetailShapes()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, count);
    FakePanel panel;
    panel.reply("GET", "/user/invite/details", PanelReply::raw(200, answer, "application/json"));
    tst::PanelSession session(panel);
    if (count < 0) {
        QVERIFY_THROWS_EXCEPTION(TypeError, tst::await(session.api().fetchInviteDetails()));
        return;
    }
    const QList<InviteDetail> details = tst::await(session.api().fetchInviteDetails());
    QCOMPARE(details.size(), count);
    if (count > 0) {
        QCOMPARE(details.first().commission_status(), 2);
        QCOMPARE(details.first().created_at(), 1700000000);
    }
}

void TestV2BoardEndpoints::inviteDataNeedsAnObject_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("fails");
    QTest::newRow("object") << QByteArray(R"({"data":{"codes":[{"code":"Ab3dE1fG"}],"stat":[3,4500,1200,10,3300]}})")
                            << false;
    QTest::newRow("missing") << QByteArray(R"({"total":1})") << true;
    QTest::newRow("list") << QByteArray(R"({"data":[]})") << true;
    QTest::newRow("codes as text") << QByteArray(R"({"data":{"codes":"x"}})") << true;
    QTest::newRow("neither codes nor figures") << QByteArray(R"({"data":{"total":1}})") << true;
    QTest::newRow("figures only") << QByteArray(R"({"data":{"codes":null,"stat":[3,0,0,0,0]}})") << false;
}

void TestV2BoardEndpoints::inviteDataNeedsAnObject()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, fails);
    FakePanel panel;
    panel.reply("GET", "/user/invite/fetch", PanelReply::raw(200, answer, "application/json"));
    tst::PanelSession session(panel);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(TypeError, tst::await(session.api().fetchInviteData()));
        return;
    }
    const InviteFetchData data = tst::await(session.api().fetchInviteData());
    QCOMPARE(data.stat().registeredCount(), 3);
    if (data.codes().isEmpty())
        return;
    QCOMPARE(data.codes().size(), 1);
    QCOMPARE(data.codes().first().code(), QStringLiteral("Ab3dE1fG"));
}

void TestV2BoardEndpoints::bothPanelFlavoursReadAlike_data()
{
    QTest::addColumn<int>("flavour");
    QTest::addColumn<int>("refusalStatus");
    QTest::newRow("v2board") << int(FakePanel::Flavour::V2Board) << 500;
    QTest::newRow("xboard") << int(FakePanel::Flavour::Xboard) << 400;
}

void TestV2BoardEndpoints::bothPanelFlavoursReadAlike()
{
    QFETCH(int, flavour);
    QFETCH(int, refusalStatus);
    FakePanel panel {FakePanel::Flavour(flavour)};
    tst::PanelSession session(panel, false);
    const V2BoardApi api = session.api();

    // A refused sign-in, then a good one whose token and auth data are stored.
    try {
        tst::await(api.loginByAccount(panel.account.email, "wrong-password"));
        QFAIL("expected a refusal");
    } catch (const V2BoardApiException& e) {
        QCOMPARE(e.statusCode(), refusalStatus);
        QCOMPARE(e.message(), QStringLiteral("邮箱或密码错误"));
    }
    const SignInResult login = tst::await(api.loginByAccount(panel.account.username, panel.account.password));
    QVERIFY(login.signsIn());
    QCOMPARE(login.authData(), panel.account.authData);
    tst::await(api.config.setToken(login.token()));
    tst::await(api.config.setAuthData(login.authData()));
    tst::await(api.config.refreshAuthCache());

    const UserInfo user = tst::await(UserDataService::instance().getUserInfo());
    QCOMPARE(user.email(), panel.account.email);
    QCOMPARE(user.balance(), panel.account.balance);

    const QList<Plan> plans = tst::await(UserDataService::instance().getPlans());
    QVERIFY(plans.size() >= 2);
    const Plan& basic = plans[0];
    QCOMPARE(basic.name(), QStringLiteral("基础套餐"));
    QCOMPARE(basic.month_price(), std::optional<qint64>(1500));
    QCOMPARE(basic.half_year_price(), std::nullopt);
    QCOMPARE(basic.transferEnableBytes(), 100LL * 1073741824);

    const SubscribeInfo subscribe = tst::await(UserDataService::instance().getSubscribeInfo());
    QVERIFY(subscribe.subscribeUrl().value_or(QString()).contains(panel.account.token));

    const QList<Notice> notices = tst::await(UserDataService::instance().getNotices());
    QCOMPARE(notices.size(), 2);

    // The order flow: the trade number comes back as text; checkout answers outside the envelope
    // with a page to pay on.
    const QString tradeNo = tst::await(api.saveOrder(1, "month_price"));
    QVERIFY(!tradeNo.isEmpty());
    const CheckoutResult checkout = tst::await(api.checkoutOrder(tradeNo, 2));
    QVERIFY(checkout.paymentUrl().has_value());
    QVERIFY(!checkout.completed());
    QVERIFY(!tst::await(api.checkOrder(tradeNo)).paid());
    panel.payOrder(tradeNo);
    QVERIFY(tst::await(api.checkOrder(tradeNo)).paid());
    const QList<PanelOrder> orders = tst::await(api.fetchOrders());
    QVERIFY(std::any_of(
        orders.begin(), orders.end(), [&](const PanelOrder& o) { return o.trade_no() == tradeNo && o.isPaid(); }));
    QVERIFY(panel.unexpected().isEmpty());
}

QTEST_GUILESS_MAIN(TestV2BoardEndpoints)
#include "tst_v2board_endpoints.moc"
