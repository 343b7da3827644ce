// The account page's logic without its widgets: what the subscription card, the basic information,
// the support chat, the reminder check and the error view are made of, and when the page data is
// asked for again; against the fake panel.
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "panel/subscribe_info.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"
#include "ui/screens/account/account_controller.h"

#include <QTest>

#include <algorithm>
#include <limits>

using tst::PanelReply;

// addColumn() and QFETCH pass values through Qt's meta type system, which has to know these two
// types. The macro belongs at file scope, outside any namespace.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// Goes through the real parser, so each row also covers how missing, null or oddly typed members
// are read before the controller sees them.
SubscribeInfo subscribe(const Json& json)
{
    return SubscribeInfo::fromJson(json);
}

// The comm config is read from an empty object. The tests that need page data look only at user
// and subscription.
AccountController::PageData pageData(const Json& user, const Json& sub)
{
    return {UserInfo::fromJson(user), SubscribeInfo::fromJson(sub), CommConfig::fromJson(Json::object())};
}
} // namespace

// Slots for texts and figures call static functions of the controller with values built from JSON.
// Four others create a controller and load from the fake panel: the wrong-shape, refresh-key,
// retry and late-answer tests.
class TestAccountController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void resetDay_data();
    void resetDay();
    void subscriptionCard_data();
    void subscriptionCard();
    void emailShown_data();
    void emailShown();
    void chatParameters_data();
    void chatParameters();
    void reminderArguments_data();
    void reminderArguments();
    void failureMessage_data();
    void failureMessage();
    void nullTokenIsThePanelsWordsOnly();
    void figuresNoPanelCanMean_data();
    void figuresNoPanelCanMean();
    void answersOfTheWrongShape_data();
    void answersOfTheWrongShape();
    void connectionLabel_data();
    void connectionLabel();

    void refreshKeyChangeAsksThePanelAgain();
    void failuresAndRetry_data();
    void failuresAndRetry();
    void laterAnswerOfAnEarlierLoadIsDropped();

private:
    std::unique_ptr<tst::FakePanel> panel_;
    // Built on *panel_, so it has to be created after the panel and released before it.
    std::unique_ptr<tst::PanelSession> session_;
};

// Chinese is set because some texts, such as the reset line, are asked for without a string set
// and follow the current language. Functions that take a set are given one explicitly.
void TestAccountController::init()
{
    panel_ = std::make_unique<tst::FakePanel>();
    session_ = std::make_unique<tst::PanelSession>(*panel_);
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
}

// The session goes first, while the panel it was built on still exists.
void TestAccountController::cleanup()
{
    session_.reset();
    panel_.reset();
}

void TestAccountController::resetDay_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("shown"); // "" when hidden
    QTest::newRow("12 days") << Json {{"reset_day", 12}} << "流量将在 12 天后重置";
    // 0 is a real count and gives a line. Only a missing or impossible value hides it, so the two
    // must not be mixed up by a plain truth test.
    QTest::newRow("today") << Json {{"reset_day", 0}} << "流量将在 0 天后重置";
    QTest::newRow("as text") << Json {{"reset_day", "3"}} << "流量将在 3 天后重置";
    QTest::newRow("null: no reset") << Json {{"reset_day", nullptr}} << "";
    QTest::newRow("missing") << Json::object() << "";
    // Counts no panel can mean: no line rather than a nonsense one.
    QTest::newRow("not a number") << Json {{"reset_day", "NaN"}} << "";
    // Half a day is not a whole count. The line is hidden, and the value is not cut to 0, which
    // would announce a reset for today.
    QTest::newRow("a real NaN as text") << Json {{"reset_day", 0.5}} << "";
    QTest::newRow("below zero") << Json {{"reset_day", -3}} << "";
}

void TestAccountController::resetDay()
{
    QFETCH(Json, answer);
    QFETCH(QString, shown);
    // A hidden line comes back as no value and is turned into "" here, so that one text column can
    // describe both cases.
    QCOMPARE(AccountController::resetDayText(subscribe(answer)).value_or(QString()), shown);
}

void TestAccountController::subscriptionCard_data()
{
    QTest::addColumn<Json>("answer");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<double>("share");
    QTest::addColumn<QString>("plan");
    QTest::addColumn<QString>("expiry"); // "" when there is no line

    const Json plan {{"name", "尊享月付"}};
    // Used is upload plus download, 100 + 200 = 300, and 300 of 900 is a third. An expiry of 0
    // keeps the line and shows a dash in place of a date.
    QTest::newRow("a third used") << Json {{"u", 100}, {"d", 200}, {"transfer_enable", 900}, {"plan", plan},
        {"expired_at", 0}} << qint64(300)
                                  << qint64(900) << 1.0 / 3 << "尊享月付"
                                  << "过期时间: —";
    // A missing allowance counts as 1 byte, not 0. Then 5 of 1 would be a share of 5, which is
    // held at 1.0.
    QTest::newRow("no traffic figure: 1 B")
        << Json {{"u", 0}, {"d", 5}, {"plan", plan}} << qint64(5) << qint64(1) << 1.0 << "尊享月付"
        << "";
    QTest::newRow("nothing used of 1 B") << Json {{"plan", plan}} << qint64(0) << qint64(1) << 0.0 << "尊享月付"
                                         << "";
    // An allowance given as 0 stays 0. The share cannot be a division here, so the bar is set to
    // full even though nothing is used.
    QTest::newRow("allowance 0: full bar")
        << Json {{"transfer_enable", 0}, {"plan", plan}} << qint64(0) << qint64(0) << 1.0 << "尊享月付"
        << "";
    // The used figure keeps its true value of 15; only the share is held at 1.0, where 15 / 10
    // would give 1.5.
    QTest::newRow("past the allowance") << Json {{"u", 5}, {"d", 10}, {"transfer_enable", 10}, {"plan", plan}}
                                        << qint64(15) << qint64(10) << 1.0 << "尊享月付"
                                        << "";
    // No plan at all and a plan without a name are separate cases with separate titles, as the
    // next row shows.
    QTest::newRow("no plan") << Json {{"transfer_enable", 10}} << qint64(0) << qint64(10) << 0.0 << "无订阅"
                             << "";
    QTest::newRow("plan without name") << Json {{"transfer_enable", 10}, {"plan", Json::object()}} << qint64(0)
                                       << qint64(10) << 0.0 << "未知套餐"
                                       << "";
    // A null expiry gives no line at all, unlike the 0 in the first row, which gives a line with a
    // dash.
    QTest::newRow("never expires (null)") << Json {{"transfer_enable", 10}, {"plan", plan}, {"expired_at", nullptr}}
                                          << qint64(0) << qint64(10) << 0.0 << "尊享月付"
                                          << "";
}

void TestAccountController::subscriptionCard()
{
    QFETCH(Json, answer);
    QFETCH(qint64, used);
    QFETCH(qint64, total);
    QFETCH(double, share);
    QFETCH(QString, plan);
    QFETCH(QString, expiry);
    const AppLocalizationsZh zh;
    const SubscribeInfo s = subscribe(answer);
    const AccountController::Usage u = AccountController::usage(s);
    QCOMPARE(u.used, used);
    QCOMPARE(u.total, total);
    // QCOMPARE compares doubles with a small tolerance, so the third from the first row need not
    // match to the last bit.
    QCOMPARE(u.share, share);
    QCOMPARE(AccountController::planTitle(s, &zh), plan);
    QCOMPARE(AccountController::expiryLine(s, &zh).value_or(QString()), expiry);
}

void TestAccountController::emailShown_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("shown");
    QTest::newRow("real address") << "user@example.com"
                                  << "user@example.com";
    QTest::newRow("placeholder") << "tg_123@telegram.invalid"
                                 << "未绑定";
    // The comparison ignores case, so an address stored in capitals is still recognised as a
    // placeholder.
    QTest::newRow("placeholder in capitals") << "TG_123@Telegram.INVALID"
                                             << "未绑定";
    // Ends in the same letters but has another domain. The "@" is part of what is matched, so this
    // stays an ordinary address.
    QTest::newRow("domain without @") << "user@mytelegram.invalid"
                                      << "user@mytelegram.invalid";
}

void TestAccountController::emailShown()
{
    QFETCH(QString, email);
    QFETCH(QString, shown);
    QCOMPARE(AccountController::emailShown(email), shown);
}

void TestAccountController::chatParameters_data()
{
    QTest::addColumn<Json>("user");
    QTest::addColumn<Json>("sub");
    QTest::addColumn<QStringList>("expected"); // balance, expires, plan, traffic, email, nickname

    // The balance is in hundredths: 1230 reads 12.30. 1024 + 1024 bytes make 2.00 KB, and
    // 1073741824 bytes make 1.00 GB. The nickname is the part of the address before the "@".
    QTest::newRow("full") << Json {{"email", "amy@example.com"}, {"balance", 1230}}
                          << Json {{"u", 1024}, {"d", 1024}, {"transfer_enable", 1073741824}, {"expired_at", 0},
                                 {"plan", {{"name", "Pro"}}}}
                          << QStringList {"12.30", "—", "Pro", "2.00 KB / 1.00 GB", "amy@example.com", "amy"};
    // A missing expiry gives N/A, while the 0 in the row above gives a dash. The missing allowance
    // again appears as 1 B.
    QTest::newRow("no plan, no expiry") << Json {{"email", "amy@example.com"}, {"balance", 0}} << Json::object()
                                        << QStringList {
                                               "0", "N/A", "No Subscription", "0 B / 1 B", "amy@example.com", "amy"};
    // 100 hundredths are shown as 1, without decimals. An address with no "@" serves whole as the
    // nickname.
    QTest::newRow("nameless plan") << Json {{"email", "amy"}, {"balance", 100}} << Json {{"plan", Json::object()}}
                                   << QStringList {"1", "N/A", "Unknown", "0 B / 1 B", "amy", "amy"};
    // The chat gets the address as stored, while the card says it is not bound.
    QTest::newRow("placeholder address") << Json {{"email", "tg_9@Telegram.invalid"}, {"balance", 5}} << Json::object()
                                         << QStringList {"0.05", "N/A", "No Subscription", "0 B / 1 B",
                                                "tg_9@Telegram.invalid", "tg_9"};
}

void TestAccountController::chatParameters()
{
    QFETCH(Json, user);
    QFETCH(Json, sub);
    QFETCH(QStringList, expected);
    const auto p = AccountController::chatParameters(pageData(user, sub));
    // The expected words are English although init() sets Chinese: what goes to the chat does not
    // follow the language of the page. The order of this list must match that of the column.
    QCOMPARE((QStringList {p.balance, p.expires, p.plan, p.traffic, p.email, p.nickname}), expected);
}

void TestAccountController::reminderArguments_data()
{
    QTest::addColumn<Json>("sub");
    QTest::addColumn<bool>("checked");
    QTest::newRow("allowance and expiry")
        << Json {{"u", 3}, {"d", 4}, {"transfer_enable", 10}, {"expired_at", 1767225600}} << true;
    // A reminder needs both an allowance above 0 and an expiry above 0. This row and the three
    // after it each take one of them away, and the check is then skipped.
    QTest::newRow("allowance 0") << Json {{"transfer_enable", 0}, {"expired_at", 1767225600}} << false;
    QTest::newRow("no allowance figure") << Json {{"expired_at", 1767225600}} << false;
    QTest::newRow("no expiry") << Json {{"transfer_enable", 10}} << false;
    QTest::newRow("expiry 0") << Json {{"transfer_enable", 10}, {"expired_at", 0}} << false;
}

void TestAccountController::reminderArguments()
{
    QFETCH(Json, sub);
    QFETCH(bool, checked);
    const auto arguments = AccountController::alertArguments(subscribe(sub));
    QCOMPARE(arguments.has_value(), checked);
    // In order: the expiry, the allowance of 10, and the traffic used, 3 + 4 = 7.
    if (checked)
        QCOMPARE(*arguments, (AccountController::AlertArguments {1767225600, 10, 7}));
}

void TestAccountController::failureMessage_data()
{
    QTest::addColumn<std::optional<QString>>("panelMessage");
    QTest::addColumn<QString>("zh");
    QTest::addColumn<QString>("en");
    // The panel's own words are shown unchanged in both languages; they are not translated.
    QTest::newRow("panel message") << std::optional<QString>(u"鉴权失败，请重新登入"_qs) << "鉴权失败，请重新登入"
                                   << "鉴权失败，请重新登入";
    // The status is 403 in every row, so without a message from the panel the text falls back to
    // the network error whatever the status says.
    QTest::newRow("no answer") << std::optional<QString>() << "网络错误"
                               << "Network error";
    // Both words, "token" and "null", have to be there, in any case. The next row has only the
    // first and is shown as it came.
    QTest::newRow("null token in any case") << std::optional<QString>(u"Auth TOKEN is Null"_qs) << "重新登录"
                                            << "Re-login";
    QTest::newRow("token alone") << std::optional<QString>(u"token expired"_qs) << "token expired"
                                 << "token expired";
}

void TestAccountController::nullTokenIsThePanelsWordsOnly()
{
    // A reason of our own that happens to speak of a null token is shown as it is.
    const AccountController::Failure ours {std::nullopt, std::nullopt, u"token: null"_qs};
    const AppLocalizationsEn en;
    QVERIFY(!ours.lostToken());
    QCOMPARE(AccountController::failureMessage(ours, &en), QStringLiteral("token: null"));
    const AccountController::Failure panels {u"token is null"_qs, 403};
    QVERIFY(panels.lostToken());
    // Without a string set there is a fixed English text, which is not the same as the "Re-login"
    // of the English set.
    QCOMPARE(AccountController::failureMessage(panels, nullptr), QStringLiteral("Please re-login"));
}

void TestAccountController::failureMessage()
{
    QFETCH(std::optional<QString>, panelMessage);
    QFETCH(QString, zh);
    QFETCH(QString, en);
    const AccountController::Failure failure {panelMessage, 403};
    const AppLocalizationsZh zhSet;
    const AppLocalizationsEn enSet;
    QCOMPARE(AccountController::failureMessage(failure, &zhSet), zh);
    QCOMPARE(AccountController::failureMessage(failure, &enSet), en);
}

void TestAccountController::figuresNoPanelCanMean_data()
{
    QTest::addColumn<Json>("answer"); // the subscription
    QTest::addColumn<qint64>("balance");
    QTest::addColumn<QString>("balanceShown");
    QTest::addColumn<QString>("usedShown");
    QTest::addColumn<QString>("totalShown");
    QTest::addColumn<QString>("expiry");
    QTest::addColumn<double>("share");

    // The largest value the type holds. One more byte or second would overflow, so adding or
    // converting such figures needs care.
    const qint64 huge = std::numeric_limits<qint64>::max();
    // The ordinary case for contrast: 8800 hundredths are 88, and 1024 of 2048 is half. 1767268800
    // is noon UTC on 2026-01-01, so the date is the same in nearly every time zone.
    QTest::newRow("sound figures") << Json {{"u", 1024}, {"d", 0}, {"transfer_enable", 2048},
        {"expired_at", 1767268800}} << qint64(8800)
                                   << "88"
                                   << "1.00 KB"
                                   << "2.00 KB"
                                   << "过期时间: 2026-01-01" << 0.5;
    QTest::newRow("saturated balance and expiry")
        << Json {{"u", 0}, {"d", 0}, {"transfer_enable", 10}, {"expired_at", huge}} << huge << "—"
        << "0 B"
        << "10 B"
        << "过期时间: —" << 0.0;
    // A negative used figure becomes a dash and its share 0.0, so the bar is not drawn backwards.
    // The allowance of 100 B is sound and still shown.
    QTest::newRow("negative balance and traffic")
        << Json {{"u", -1099511627776}, {"d", 0}, {"transfer_enable", 100}} << qint64(-1) << "—"
        << "—"
        << "100 B"
        << "" << 0.0;
    // Upload plus download would not fit into the type here. Both figures are shown as dashes, and
    // the share is 0.0 although an allowance is present.
    QTest::newRow("traffic past 2^53") << Json {{"u", huge}, {"d", huge}, {"transfer_enable", huge}} << qint64(0) << "0"
                                       << "—"
                                       << "—"
                                       << "" << 0.0;
    // An expiry far below zero cannot be a date to show. The line stays, with a dash, as it does
    // for the largest value.
    QTest::newRow("an expiry before 1970")
        << Json {{"transfer_enable", 10}, {"expired_at", -1100000000000}} << qint64(0) << "0"
        << "0 B"
        << "10 B"
        << "过期时间: —" << 0.0;
}

void TestAccountController::figuresNoPanelCanMean()
{
    QFETCH(Json, answer);
    QFETCH(qint64, balance);
    QFETCH(QString, balanceShown);
    QFETCH(QString, usedShown);
    QFETCH(QString, totalShown);
    QFETCH(QString, expiry);
    QFETCH(double, share);
    const AppLocalizationsZh zh;
    const SubscribeInfo s = subscribe(answer);
    const AccountController::Usage u = AccountController::usage(s);
    tst::LogCapture log;
    // The page is built again and again (a language change, a refresh): each figure is logged once.
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(AccountController::balanceText(balance), balanceShown);
        QCOMPARE(AccountController::trafficText(u.used), usedShown);
        QCOMPARE(AccountController::trafficText(u.total), totalShown);
        QCOMPARE(AccountController::expiryLine(s, &zh).value_or(QString()), expiry);
    }
    QCOMPARE(u.share, share);
    // Counts captured lines that contain the text. Three rounds of formatting must leave one line
    // per bad figure, not three.
    const auto logged = [&](const QString& what) {
        return int(
            std::count_if(log.lines().begin(), log.lines().end(), [&](const QString& l) { return l.contains(what); }));
    };
    QCOMPARE(logged(QStringLiteral("Balance out of range in the user answer: %1").arg(balance)),
        balanceShown == u"—" ? 1 : 0);
    // Logging goes by the figure and not by the place it is shown: when used and total are the
    // same bad number, one line is expected for both, otherwise one for each.
    QCOMPARE(logged(QStringLiteral("Traffic out of range")),
        (usedShown == u"—" ? 1 : 0) + (totalShown == u"—" && u.total != u.used ? 1 : 0));
    // No reminder grows out of them either.
    if (usedShown == u"—" || expiry == u"过期时间: —")
        QVERIFY(!AccountController::alertArguments(s));
}

void TestAccountController::answersOfTheWrongShape_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QByteArray>("answer");
    // The first two rows are valid JSON with the wrong type under "data"; the third is no JSON at
    // all, though it is served as such.
    QTest::newRow("user data a text") << "/user/info" << QByteArray(R"({"data":"oops"})");
    QTest::newRow("subscription data a list") << "/user/getSubscribe" << QByteArray(R"({"data":[1]})");
    QTest::newRow("subscription a web page") << "/user/getSubscribe" << QByteArray("<!doctype html><p>nginx</p>");
}

void TestAccountController::answersOfTheWrongShape()
{
    QFETCH(QString, route);
    QFETCH(QByteArray, answer);
    // Status and content type claim success, so only the body can reveal the fault. The route not
    // named in the row keeps its normal answer.
    panel_->reply("GET", route, PanelReply::raw(200, answer, "application/json"));
    AccountController c(UserDataService::instance());
    tst::await(c.load());
    // One unusable answer fails the whole load. The page gets no half-filled data, although the
    // other request went well.
    QVERIFY(!c.data());
    QVERIFY(c.failure());
    // An unreadable answer must not be taken for a lost sign-in; the user is shown a reason
    // instead of being sent to sign in again.
    QVERIFY(!c.failure()->authorisation());
    const AppLocalizationsZh zh;
    QCOMPARE(AccountController::failureMessage(*c.failure(), &zh), QStringLiteral("服务器返回的数据无法识别"));
}

void TestAccountController::connectionLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ShellStatus>("status");
    QTest::addColumn<QString>("shown");
    // The text is shown with its outer spaces. Trimming serves only to find out whether the line
    // is blank, as in the next row.
    QTest::newRow("status line kept as is") << " 已连接 · HK 01 " << ShellStatus::connected << " 已连接 · HK 01 ";
    QTest::newRow("blank line: connected") << "   " << ShellStatus::connected << "已连接";
    // With no status line, the words come from the shell's status alone.
    QTest::newRow("connecting") << "" << ShellStatus::connecting << "连接中…";
    QTest::newRow("error") << "" << ShellStatus::error << "错误";
    QTest::newRow("disconnected") << "" << ShellStatus::disconnected << "未连接";
}

void TestAccountController::connectionLabel()
{
    QFETCH(QString, text);
    QFETCH(ShellStatus, status);
    QFETCH(QString, shown);
    const AppLocalizationsZh zh;
    QCOMPARE(AccountController::connectionLabel(text, status, &zh), shown);
}

void TestAccountController::refreshKeyChangeAsksThePanelAgain()
{
    // Made after two payments: the counter it starts with is no change.
    AccountController c(UserDataService::instance(), 2);
    tst::await(c.load());
    QVERIFY(c.data());
    QCOMPARE(panel_->count("GET", "/user/getSubscribe"), 1);
    // The same counter, and a load that is not forced: both within the caches' lifetimes.
    c.setRefreshKey(2);
    // Neither the same key nor an unforced load reaches the panel: the counts stay at 1 because
    // the cached answers are still valid.
    tst::await(c.load());
    QCOMPARE(panel_->count("GET", "/user/getSubscribe"), 1);
    QCOMPARE(panel_->count("GET", "/user/info"), 1);

    // After a payment the counter moves: the new plan and balance come from the panel.
    panel_->account.balance = 9900;
    // A changed key must pass by the caches on its own. Nothing is returned to wait for, so the
    // checks below poll the panel's counter and the loading flag.
    c.setRefreshKey(3);
    QTRY_COMPARE(panel_->count("GET", "/user/getSubscribe"), 2);
    // The request is counted when it arrives, before its answer is back. The data may be read only
    // once loading has ended.
    QTRY_VERIFY(!c.loading());
    QCOMPARE(panel_->count("GET", "/user/info"), 2);
    QCOMPARE(c.data()->user.balance(), 9900);
}

void TestAccountController::failuresAndRetry_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("authorisation");
    // 401 and 403 both mean that the sign-in is no longer accepted. A 500 with the very same
    // message does not: the status decides, not the words.
    QTest::newRow("401") << 401 << true;
    QTest::newRow("403") << 403 << true;
    QTest::newRow("500") << 500 << false;
}

void TestAccountController::failuresAndRetry()
{
    QFETCH(int, status);
    QFETCH(bool, authorisation);
    // Only the subscription request fails; that is enough for the whole load to end without data.
    panel_->reply("GET", "/user/getSubscribe", PanelReply::json(status, Json {{"message", "鉴权失败，请重新登入"}}));
    AccountController c(UserDataService::instance());
    tst::LogCapture log;
    tst::await(c.load());
    QVERIFY(!c.data());
    QVERIFY(c.failure());
    QCOMPARE(c.failure()->authorisation(), authorisation);
    QCOMPARE(c.failure()->panelMessage, std::optional<QString>(u"鉴权失败，请重新登入"_qs));
    // Once, as the panel sent it.
    QCOMPARE(log.lines().filter(QStringLiteral("[Account]")),
        QStringList {QStringLiteral("[Account] 鉴权失败，请重新登入")});

    // Takes the failing reply away, so that the retry meets the fake panel's normal answers.
    panel_->resetRoutes();
    // Kept and not awaited at once, because reloading() has to be seen as true while the retry is
    // still running.
    auto retry = c.retry();
    QVERIFY(c.reloading());
    tst::await(std::move(retry));
    QVERIFY(!c.reloading());
    QVERIFY(c.data());
    // A successful retry also clears the old failure, otherwise data and error would be set at the
    // same time.
    QVERIFY(!c.failure());
}

void TestAccountController::laterAnswerOfAnEarlierLoadIsDropped()
{
    AccountController c(UserDataService::instance());
    // Only the first request gets this reply: 300 ms late, with 1 day to the reset. Requests after
    // it get the panel's normal answer, which says 12 days.
    panel_->script("GET", "/user/getSubscribe",
        {PanelReply::json(200, Json {{"data", {{"transfer_enable", 1}, {"reset_day", 1}}}}).after(300)});
    auto first = c.load(true);
    // Waits until the slow request has reached the panel. Started earlier, the second load could
    // receive the scripted reply and the order would be turned round.
    QTRY_COMPARE(panel_->count("GET", "/user/getSubscribe"), 1);
    auto second = c.load(true);
    // The newer load is finished first, then the older one, whose answer arrives when newer data
    // is already in place.
    tst::await(std::move(second));
    tst::await(std::move(first));
    // 12 days come from the second load. A 1 here would mean that the late answer had overwritten
    // the newer data.
    QCOMPARE(AccountController::resetDayText(c.data()->subscribe), std::optional<QString>(u"流量将在 12 天后重置"_qs));
    // The dropped load must still leave the flag in order, or the page would go on showing that it
    // is loading.
    QVERIFY(!c.loading());
}

// Creates the application object that suits the Qt modules linked in, since the controller under
// test belongs to the UI part.
QTEST_MAIN(TestAccountController)
#include "tst_account_controller.moc"
