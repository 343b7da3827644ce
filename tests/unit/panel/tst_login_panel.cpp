/*
 * Checks how the login panel's notice and promotions are parsed, fetched, cached and replaced by
 * built-in texts. The parse table fixes the limits and fallbacks of LoginPanelData::fromJson; the
 * refresh tests then script a fake panel's answer, await the fetch and compare the result with
 * what Preferences holds under cacheKey. Reading goes the other way: cached() decodes that stored
 * text and falls back to builtIn() when it is absent or unusable. The stored text and the current
 * language are state shared between tests, so their order of setup matters.
 */
#include "l10n/locale_controller.h"
#include "panel/login_panel_service.h"
#include "platform/preferences.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include <QTest>

using tst::FakePanel;
using tst::PanelReply;

Q_DECLARE_METATYPE(Json)

namespace {
const QString route = QStringLiteral("/guest/clientLinks/loginPanel");
const QString cacheKey = QString::fromLatin1(LoginPanelService::cacheKey);

// "title|text" per promotion, for compact table rows.
QStringList promoTexts(const LoginPanelData& data)
{
    // Keeps the order of the promotions and leaves an empty half visible: a promotion titled "1"
    // without text becomes "1|", and one with only the text "t" becomes "|t".
    QStringList out;
    for (const auto& p : data.promos)
        out << p.title + u'|' + p.text;
    return out;
}

Json promo(const char* title, const char* text)
{
    return Json {{"title", title}, {"text", text}};
}
} // namespace

class TestLoginPanel : public QObject {
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void refreshCachesThePanelsDataAsSent();
    void refreshKeepsTheCache_data();
    void refreshKeepsTheCache();
    void cached_data();
    void cached();
    void builtInFollowsTheLanguage_data();
    void builtInFollowsTheLanguage();
};

void TestLoginPanel::parse_data()
{
    QTest::addColumn<Json>("data");
    QTest::addColumn<bool>("parses");
    // The dash keeps a missing notice apart from a notice whose title is empty, which two empty
    // strings could not do.
    QTest::addColumn<QString>("title"); // "-" for none
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("promos");
    QTest::addColumn<bool>("hasNotice");

    const QString long300 = QString(300, u'长');
    // Blanks and line breaks around both notice texts are trimmed away.
    QTest::newRow("full") << Json {{"notice", {{"title", " 公告 "}, {"text", "春节\n"}}},
        {"promos", Json::array({promo("新用户", "首月五折")})}}
                          << true << "公告"
                          << "春节" << QStringList {"新用户|首月五折"} << true;
    // A top level that is no object is what makes parsing fail; wrong kinds further down merely
    // leave their part empty. The remaining cells of such a row are not compared.
    QTest::newRow("not an object") << Json::array({1}) << false << "-"
                                   << "-" << QStringList() << false;
    QTest::newRow("text") << Json("公告") << false << "-"
                          << "-" << QStringList() << false;
    QTest::newRow("empty object") << Json::object() << true << "-"
                                  << "-" << QStringList() << false;
    // Trimming has to come before the cut. Cutting the 305 units first would keep two blanks and
    // 298 characters, and trimming would then leave 298 instead of 300.
    QTest::newRow("title of 301 cut to 300, after trimming")
        << Json {{"notice", {{"title", "  " + QString(301, u'长').toStdString() + "  "}}}} << true << long300 << ""
        << QStringList() << true;
    // The padded text has 306 units but 300 after trimming, so nothing may be cut off.
    QTest::newRow("title of 300 padded stays whole")
        << Json {{"notice", {{"title", "   " + long300.toStdString() + "   "}}}} << true << long300 << ""
        << QStringList() << true;
    // Length counts UTF-16 units: 299 letters plus an emoji of two units make 301. A cut at 300
    // would leave half a surrogate pair, so the whole emoji goes and 299 units remain.
    QTest::newRow("cut never splits a pair") << Json {{"notice", {{"text", QString(299, u'a').toStdString() + "😀"}}}}
                                             << true << "" << QString(299, u'a') << QStringList() << true;
    QTest::newRow("notice as text gives none") << Json {{"notice", "公告"}} << true << "-"
                                               << "-" << QStringList() << false;
    // Once the notice is an object, a key it lacks reads as an empty text, not as missing.
    QTest::newRow("notice with only a text") << Json {{"notice", {{"text", "维护通知"}}}} << true << ""
                                             << "维护通知" << QStringList() << true;
    // Null reads as empty and a number as its digits, so 42 alone is enough to make a notice.
    QTest::newRow("notice with null and numbers") << Json {{"notice", {{"title", nullptr}, {"text", 42}}}} << true << ""
                                                  << "42" << QStringList() << true;
    // Both texts are present but empty, so hasNotice() has to look at their content and not at
    // whether the optionals are set.
    QTest::newRow("empty notice object") << Json {{"notice", Json::object()}} << true << ""
                                         << "" << QStringList() << false;
    QTest::newRow("five promos give three") << Json {{"promos",
        Json::array({promo("1", "a"), promo("2", "b"), promo("3", "c"), promo("4", "d"), promo("5", "e")})}}
                                            << true << "-"
                                            << "-" << QStringList {"1|a", "2|b", "3|c"} << false;
    // The limit of three applies to the raw list before unusable entries are dropped. The text "x"
    // uses up one place, so the promotion titled "3" is not reached.
    QTest::newRow("a text first: two of the first three")
        << Json {{"promos", Json::array({"x", promo("1", "a"), promo("2", "b"), promo("3", "c")})}} << true << "-"
        << "-" << QStringList {"1|a", "2|b"} << false;
    // Of the first three entries, the blank one and the empty object are dropped, which leaves
    // "1|". The fourth does not move up to fill a gap.
    QTest::newRow("empty promo dropped, not replaced")
        << Json {{"promos", Json::array({promo(" ", ""), promo("1", ""), Json::object(), promo("4", "d")})}} << true
        << "-"
        << "-" << QStringList {"1|"} << false;
    QTest::newRow("promo with only a text") << Json {{"promos", Json::array({Json {{"text", "t"}}})}} << true << "-"
                                            << "-" << QStringList {"|t"} << false;
    QTest::newRow("promos not a list") << Json {{"promos", promo("1", "a")}} << true << "-"
                                       << "-" << QStringList() << false;
}

void TestLoginPanel::parse()
{
    QFETCH(Json, data);
    QFETCH(bool, parses);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, promos);
    QFETCH(bool, hasNotice);

    const auto parsed = LoginPanelData::fromJson(data);
    QCOMPARE(parsed.has_value(), parses);
    // Without a value there is nothing to read, and the checks below would dereference an empty
    // optional.
    if (!parsed)
        return;
    QCOMPARE(parsed->noticeTitle.value_or(u"-"_qs), title);
    QCOMPARE(parsed->noticeText.value_or(u"-"_qs), text);
    QCOMPARE(promoTexts(*parsed), promos);
    QCOMPARE(parsed->hasNotice(), hasNotice);
}

void TestLoginPanel::refreshCachesThePanelsDataAsSent()
{
    FakePanel panel;
    // The session refers to the panel, so it is declared after it and destroyed before it.
    tst::PanelSession session(panel);
    // The fourth promotion, "link" and "theme" have no place in the parsed result. They are here
    // to show that the cache holds the answer itself and not a reduced copy written back from
    // LoginPanelData.
    const Json data {{"promos", Json::array({promo("1", "a"), promo("2", "b"), promo("3", "c"), promo("4", "d")})},
        {"notice", {{"title", "公告"}, {"text", "文本"}, {"link", "https://x.example/"}}}, {"theme", "dark"}};
    panel.reply("GET", route, panel.ok(data));

    const auto fresh = tst::await(LoginPanelService::refresh());
    QVERIFY(fresh);
    QCOMPARE(promoTexts(*fresh), (QStringList {"1|a", "2|b", "3|c"}));
    // The whole "data", in its order, keys the reader ignores and the fourth promotion included.
    QCOMPARE(Preferences::instance().getString(cacheKey), json::dump(data));
    // Reading the stored text back has to give the same value as the fetch, so the limits of the
    // parser apply on both paths.
    QCOMPARE(tst::await(LoginPanelService::cached()), *fresh);
    // A guest route: the stored sign-in is not sent.
    QVERIFY(!panel.last().hasHeader("api_key"));
    QVERIFY(!panel.last().hasHeader("Authorization"));
}

void TestLoginPanel::refreshKeepsTheCache_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("answer");
    QTest::addColumn<QString>("logLine"); // "" when nothing is logged
    // An answer with status 200 but no object in "data" is given up silently; the error status
    // below is the case that logs, with the panel's own message in the line.
    QTest::newRow("data is a list") << 200 << Json {{"data", Json::array({1, 2})}} << "";
    QTest::newRow("data is a text") << 200 << Json {{"data", "维护中"}} << "";
    QTest::newRow("panel error") << 500 << Json {{"message", "服务器错误"}}
                                 << "[LoginPanel] refresh failed: 服务器错误";
}

void TestLoginPanel::refreshKeepsTheCache()
{
    QFETCH(int, status);
    QFETCH(Json, answer);
    QFETCH(QString, logLine);
    FakePanel panel;
    tst::PanelSession session(panel);
    const QString earlier = json::dump(Json {{"notice", {{"title", "旧公告"}}}});
    // Stored before the refresh, so that a cache wiped or overwritten by a failed fetch shows up
    // in the comparison below.
    Preferences::instance().setString(cacheKey, earlier);
    panel.reply("GET", route, PanelReply::json(status, answer));
    tst::LogCapture log;

    QCOMPARE(tst::await(LoginPanelService::refresh()), std::nullopt);
    QCOMPARE(Preferences::instance().getString(cacheKey), std::optional<QString>(earlier));
    // The whole list is compared, so an extra or repeated log line fails the row as well.
    QCOMPARE(log.lines(), logLine.isEmpty() ? QStringList() : QStringList {logLine});
    QCOMPARE(tst::await(LoginPanelService::cached()).noticeTitle, std::optional<QString>(u"旧公告"_qs));
}

void TestLoginPanel::cached_data()
{
    QTest::addColumn<Json>("stored"); // null: nothing stored
    QTest::addColumn<bool>("builtIn");
    QTest::newRow("nothing stored") << Json(nullptr) << true;
    // The two closing braces are missing, so the stored text is not valid JSON.
    QTest::newRow("damaged text") << Json(R"({"notice": {"title": "x")") << true;
    // Valid JSON, but a list at the top level, which the parser refuses.
    QTest::newRow("a list") << Json("[1,2]") << true;
    // Stored as an object instead of as JSON text. Its content would parse, yet cached() accepts
    // the value only as text.
    QTest::newRow("not a text") << Json {{"notice", {{"title", "x"}}}} << true;
    QTest::newRow("an earlier answer") << Json(R"({"notice":{"title":"x"},"promos":[]})") << false;
}

void TestLoginPanel::cached()
{
    QFETCH(Json, stored);
    QFETCH(bool, builtIn);
    tst::TempFolders folders;
    // Null leaves the key untouched instead of storing a null, so that row depends on no value of
    // an earlier test being left under cacheKey.
    if (!stored.is_null())
        Preferences::instance().setValue(cacheKey, stored);
    const LoginPanelData data = tst::await(LoginPanelService::cached());
    if (builtIn) {
        // Compared with builtIn() and not with fixed words, so this check does not depend on the
        // current language.
        QCOMPARE(data, LoginPanelService::builtIn());
    } else {
        QCOMPARE(data.noticeTitle, std::optional<QString>(u"x"_qs));
        QVERIFY(data.promos.isEmpty());
    }
}

void TestLoginPanel::builtInFollowsTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("promos");
    QTest::newRow("zh") << "zh"
                        << "公告"
                        << "欢迎使用曜禾云加速 · 溪棠专版。公告将在联网后自动更新。"
                        << QStringList {"新用户福利（示例）|示例文案：新用户优惠活动说明将显示在这里。",
                               "套餐优惠（示例）|示例文案：套餐折扣信息将显示在这里。",
                               "邀请奖励（示例）|示例文案：邀请好友奖励说明将显示在这里。"};
    QTest::newRow("en") << "en"
                        << "Notices"
                        << "Welcome to Quorvi Cloud · Lumeno Edition. Notices will update automatically once online."
                        << QStringList {
                               "New user perks (sample)|Sample text: details of new-user offers will appear here.",
                               "Plan deals (sample)|Sample text: plan discount details will appear here.",
                               "Invite rewards (sample)|Sample text: details of invite rewards will appear here."};
}

void TestLoginPanel::builtInFollowsTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(QStringList, promos);
    tst::TempFolders folders;
    tst::await(LocaleController::setCode(language));
    const LoginPanelData data = LoginPanelService::builtIn();
    // The language is put back before the comparisons because a failing QCOMPARE returns at once
    // and would leave it set for the tests that follow. The data was taken beforehand and keeps
    // the texts of the row's language.
    tst::await(LocaleController::setCode(QString()));
    QCOMPARE(data.noticeTitle, std::optional<QString>(title));
    QCOMPARE(data.noticeText, std::optional<QString>(text));
    QCOMPARE(promoTexts(data), promos);
    QVERIFY(data.hasNotice());
}

QTEST_MAIN(TestLoginPanel)
#include "tst_login_panel.moc"
