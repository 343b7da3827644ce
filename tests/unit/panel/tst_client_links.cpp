/*
 * Runs the client link fetch, the stored copies of the links, the announcement lookup and the
 * channel report against a fake panel, and compares results, preferences, request counts and
 * console lines. Table cells are short words: answer() turns one into a panel reply and cell()
 * turns one into an optional link. Rig registers its own service as the provided one, so
 * resolveAnnouncementUrl(), which takes no argument, works on the object the test set up. Links
 * are seeded through Preferences::instance() once a Rig or TempFolders exists and before the
 * service is first asked.
 */
#include "panel/app_info.h"
#include "panel/channel_service.h"
#include "panel/client_links_service.h"
#include "platform/preferences.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include "support/link_sealer.h"

#include <QTest>

using namespace std::chrono_literals;
using tst::FakePanel;
using tst::PanelReply;

namespace {
const QString announcementRoute = QStringLiteral("/user/clientLinks/announcement");
const QString videoRoute = QStringLiteral("/user/miniapp/edition/lumeno/links");
// Both keys come from the service's own constants, so the tests seed and read the same entries the
// service uses.
const QString videoKey = QString::fromLatin1(ClientLinksService::videoKey);
const QString announcementKey = QString::fromLatin1(ClientLinksService::announcementKey);

// A panel answer described in a table cell:
//   "fail"            the panel answers 500
//   "list"            "data" is a list
//   "missing"         "data" has no entry under `key`
//   "null"            the entry is null
//   "garbage"         the entry is base64 that does not decrypt
//   "sealed:<text>"   the entry is <text> encrypted with the build's key
PanelReply answer(const FakePanel& panel, const QString& form, const char* key)
{
    // These two forms answer without an object under "data", so they return before one is built.
    // The remaining forms differ only in what stands under `key`.
    if (form == u"fail")
        return PanelReply::json(500, Json {{"message", "服务器错误"}});
    if (form == u"list")
        return panel.ok(Json::array({"x"}));
    // Starts as an empty object, so that "missing", which matches no branch below, still sends an
    // object, only without the entry. Any word not in the list above ends up there too.
    Json data = Json::object();
    if (form == u"null")
        data[key] = nullptr;
    else if (form == u"garbage")
        data[key] = QByteArray(40, 'g').toBase64().toStdString();
    else if (form.startsWith(u"sealed:"))
        data[key] = tst::sealLink(form.mid(7).toUtf8()).toStdString();
    return panel.ok(data);
}

// Lets a plain string column stand for an optional link: "-" is no link at all, "default" is the
// service's own default video page, and other text is taken literally. An empty cell would
// therefore be an empty link, which does not compare equal to "-".
std::optional<QString> cell(const QString& text)
{
    if (text == u"-")
        return std::nullopt;
    if (text == u"default")
        return ClientLinksService::defaultVideoUrl();
    return text;
}

// A fresh service as the process-wide one, against the fake panel, signed in.
struct Rig {
    // The panel is kept by reference and has to outlive the rig, so tests declare it first.
    explicit Rig(FakePanel& p)
        : panel(p)
        , session(p)
    {
        // The body runs once the members are constructed, so &service already points to a live
        // object. Inside the lambda p is the set of provided services and hides the constructor's
        // panel parameter.
        session.folders().provide([this](AppRoot::Provided& p) { p.clientLinks = &service; });
    }
    ~Rig()
    {
        // Takes the pointer back while the service still exists. The members are destroyed after
        // this body, the service first and the session after it.
        session.folders().provide([](AppRoot::Provided& p) { p.clientLinks = nullptr; });
    }
    FakePanel& panel;
    tst::PanelSession session;
    ClientLinksService service;
};
} // namespace

// A slot with a _data partner runs once for each row of that table. There is no common set-up; a
// test that needs a panel or folders builds its own as locals.
class TestClientLinks : public QObject {
    Q_OBJECT

private slots:
    void refresh_data();
    void refresh();
    void knownVideoLinkComesFromMemoryFirst();
    void cachedFromThePreferences_data();
    void cachedFromThePreferences();
    void resolveAnnouncement_data();
    void resolveAnnouncement();
    void channelReport_data();
    void channelReport();
    void versionNameIsOneSharedResult();
};

void TestClientLinks::refresh_data()
{
    QTest::addColumn<QString>("announcementAnswer");
    QTest::addColumn<QString>("videoAnswer");
    QTest::addColumn<QString>("storedAnnouncement"); // "-" for none
    QTest::addColumn<QString>("storedVideo");
    // The return value of refresh() follows the announcement reply alone: false if that request
    // fails or brings no data object, true otherwise, even when the video request then fails.
    QTest::addColumn<bool>("refreshed");
    QTest::addColumn<QString>("announcement");
    QTest::addColumn<QString>("video");
    // The preferences can differ from what cached() returns: where the video is the default page,
    // cached() reports that page but no entry is stored, hence "default" beside "-" in the rows
    // below.
    QTest::addColumn<QString>("announcementAfter"); // the preferences afterwards
    QTest::addColumn<QString>("videoAfter");
    QTest::addColumn<int>("videoRequests");

    const QString a = QStringLiteral("https://notice.example.com/a");
    const QString sa = QStringLiteral("https://notice.example.com/stored");
    const QString v = QStringLiteral("https://video.example.com/v");
    const QString sv = QStringLiteral("https://video.example.com/stored");
    const QString sealedA = u"sealed:"_qs + a;
    const QString sealedV = u"sealed:"_qs + v;

    QTest::newRow("announcement fails: nothing changes, no video request")
        << "fail" << sealedV << sa << sv << false << sa << sv << sa << sv << 0;
    QTest::newRow("announcement data not an object") << "list" << sealedV << "-"
                                                     << "-" << false << "-"
                                                     << "default"
                                                     << "-"
                                                     << "-" << 0;
    // The stored links differ from the sealed ones, so a service that went on using the old values
    // would fail this row.
    QTest::newRow("both links") << sealedA << sealedV << sa << sv << true << a << v << a << v << 1;
    QTest::newRow("video request fails: the stored video stays") << sealedA << "fail"
                                                                 << "-" << sv << true << a << sv << a << sv << 1;
    QTest::newRow("video request fails, nothing known: the default page")
        << sealedA << "fail"
        << "-"
        << "-" << true << a << "default" << a << "-" << 1;
    QTest::newRow("video data not an object: the stored video stays") << sealedA << "list"
                                                                      << "-" << sv << true << a << sv << a << sv << 1;
    // Unlike the row before, the panel did answer with an object here. That counts as having no
    // usable video, so the stored link is dropped for the default page, whereas a failed or
    // malformed reply leaves it alone.
    QTest::newRow("video entry missing: the default page") << sealedA << "missing"
                                                           << "-" << sv << true << a << "default" << a << "-" << 1;
    QTest::newRow("video does not decrypt: the default page") << sealedA << "garbage"
                                                              << "-" << sv << true << a << "default" << a << "-" << 1;
    QTest::newRow("video is the default page: its preference goes")
        << sealedA << u"sealed:"_qs + ClientLinksService::defaultVideoUrl() << "-" << sv << true << a << "default" << a
        << "-" << 1;
    QTest::newRow("video with another scheme: the default page")
        << sealedA << "sealed:ftp://video.example.com/v"
        << "-" << sv << true << a << "default" << a << "-" << 1;
    // The scheme is accepted here, but nothing stands between the second and third slash, so the
    // host is empty and the link is refused.
    QTest::newRow("video without host: the default page") << sealedA << "sealed:https:///v"
                                                          << "-" << sv << true << a << "default" << a << "-" << 1;
    QTest::newRow("plain http video is taken")
        << sealedA << "sealed:http://video.example.com/v"
        << "-"
        << "-" << true << a << "http://video.example.com/v" << a << "http://video.example.com/v" << 1;
    // The announcement has no default page to fall back on. An unusable entry therefore keeps the
    // stored link, and with nothing stored the result is none, as in the next row.
    QTest::newRow("announcement null: the stored one stays")
        << "null" << sealedV << sa << "-" << true << sa << v << sa << v << 1;
    QTest::newRow("announcement does not decrypt, none stored") << "garbage" << sealedV << "-"
                                                                << "-" << true << "-" << v << "-" << v << 1;
    QTest::newRow("announcement with another scheme: the stored one stays")
        << "sealed:javascript:alert(1)" << sealedV << sa << "-" << true << sa << v << sa << v << 1;
    // The blanks are inside the sealed text, so they appear only after decryption. The preferences
    // must hold the trimmed form as well.
    QTest::newRow("links with blanks around are trimmed")
        << u"sealed:  "_qs + a + u"\n"_qs << u"sealed:\t"_qs + v + u" "_qs << "-"
        << "-" << true << a << v << a << v << 1;
}

void TestClientLinks::refresh()
{
    QFETCH(QString, announcementAnswer);
    QFETCH(QString, videoAnswer);
    QFETCH(QString, storedAnnouncement);
    QFETCH(QString, storedVideo);
    QFETCH(bool, refreshed);
    QFETCH(QString, announcement);
    QFETCH(QString, video);
    QFETCH(QString, announcementAfter);
    QFETCH(QString, videoAfter);
    QFETCH(int, videoRequests);

    FakePanel panel;
    Rig rig(panel);
    if (const auto s = cell(storedAnnouncement))
        Preferences::instance().setString(announcementKey, *s);
    if (const auto s = cell(storedVideo))
        Preferences::instance().setString(videoKey, *s);
    panel.reply("GET", announcementRoute, answer(panel, announcementAnswer, "announcement"));
    panel.reply("GET", videoRoute, answer(panel, videoAnswer, "video"));
    // Starts after the set-up, so the lines compared at the end come from refresh() and cached().
    tst::LogCapture log;

    QCOMPARE(tst::await(rig.service.refresh()), refreshed);
    const ClientLinks links = tst::await(rig.service.cached());
    // Optionals are compared here and below, so a missing link and an empty one are told apart.
    QCOMPARE(links.announcementUrl, cell(announcement));
    QCOMPARE(links.videoUrl, cell(video));
    QCOMPARE(Preferences::instance().getString(announcementKey), cell(announcementAfter));
    QCOMPARE(Preferences::instance().getString(videoKey), cell(videoAfter));
    // An unusable announcement reply ends the refresh before the video is asked for, which gives
    // 0. The 1 in the other rows also shows that a failed video request is not repeated.
    QCOMPARE(panel.requestsTo(videoRoute).size(), videoRequests);
    QCOMPARE(panel.requestsTo(announcementRoute).size(), 1);
    // Failures of the fetch are silent; the links never reach the console.
    QCOMPARE(log.lines(), QStringList());
}

// The first refresh leaves the "first" link both in memory and in the preferences. The stored copy
// is then overwritten and the next video request fails, so the service has two candidates. It must
// take the one in memory and write it back, which the last preference check proves.
void TestClientLinks::knownVideoLinkComesFromMemoryFirst()
{
    FakePanel panel;
    Rig rig(panel);
    panel.reply("GET", announcementRoute, answer(panel, u"sealed:https://n.example/a"_qs, "announcement"));
    panel.reply("GET", videoRoute, answer(panel, u"sealed:https://v.example/first"_qs, "video"));
    QVERIFY(tst::await(rig.service.refresh()));

    // Another run's value in the preferences does not replace what this run holds.
    Preferences::instance().setString(videoKey, u"https://v.example/other"_qs);
    // Only the video reply is replaced. The announcement still succeeds, so the second refresh
    // returns true as well.
    panel.reply("GET", videoRoute, answer(panel, u"fail"_qs, "video"));
    QVERIFY(tst::await(rig.service.refresh()));
    QCOMPARE(tst::await(rig.service.cached()).videoUrl, std::optional<QString>(u"https://v.example/first"_qs));
    QCOMPARE(Preferences::instance().getString(videoKey), std::optional<QString>(u"https://v.example/first"_qs));

    // A later run starts from the stored links.
    ClientLinksService nextRun;
    rig.session.folders().provide([&](AppRoot::Provided& p) { p.clientLinks = &nextRun; });
    QCOMPARE(tst::await(nextRun.cached()), (ClientLinks {u"https://n.example/a"_qs, u"https://v.example/first"_qs}));
    // nextRun ends with this function, so the rig's own service is put back while both still
    // exist.
    rig.session.folders().provide([&](AppRoot::Provided& p) { p.clientLinks = &rig.service; });
}

void TestClientLinks::cachedFromThePreferences_data()
{
    QTest::addColumn<QString>("storedAnnouncement");
    QTest::addColumn<QString>("storedVideo");
    QTest::addColumn<QString>("announcement");
    QTest::addColumn<QString>("video");
    QTest::newRow("nothing stored") << "-"
                                    << "-"
                                    << "-"
                                    << "default";
    // Stored links are trimmed when they are read, just as fetched ones are.
    QTest::newRow("both stored, padded") << " https://n.example/a "
                                         << "https://v.example/v\n"
                                         << "https://n.example/a"
                                         << "https://v.example/v";
    // Stored links pass through the same kind of check as fetched ones: a bad announcement becomes
    // none, a bad video becomes the default page.
    QTest::newRow("invalid stored links") << "ftp://n.example/a"
                                          << "not a link"
                                          << "-"
                                          << "default";
}

void TestClientLinks::cachedFromThePreferences()
{
    QFETCH(QString, storedAnnouncement);
    QFETCH(QString, storedVideo);
    QFETCH(QString, announcement);
    QFETCH(QString, video);
    // No panel and no session are set up: cached() has to manage with the preferences alone.
    tst::TempFolders folders;
    if (const auto s = cell(storedAnnouncement))
        Preferences::instance().setString(announcementKey, *s);
    if (const auto s = cell(storedVideo))
        Preferences::instance().setString(videoKey, *s);
    ClientLinksService service;
    const ClientLinks links = tst::await(service.cached());
    QCOMPARE(links.announcementUrl, cell(announcement));
    QCOMPARE(links.videoUrl, cell(video));
}

void TestClientLinks::resolveAnnouncement_data()
{
    QTest::addColumn<QString>("storedAnnouncement");
    QTest::addColumn<QString>("announcementAnswer");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("requests");
    // The panel would answer 500 here, so the link can only come from the preferences, and the
    // count of 0 shows that nobody asked.
    QTest::newRow("known: no request") << "https://n.example/known"
                                       << "fail"
                                       << "https://n.example/known" << 0;
    QTest::newRow("unknown: one refresh") << "-"
                                          << "sealed:https://n.example/new"
                                          << "https://n.example/new" << 1;
    QTest::newRow("unknown and unreachable: none after one attempt") << "-"
                                                                     << "fail"
                                                                     << "-" << 1;
}

void TestClientLinks::resolveAnnouncement()
{
    QFETCH(QString, storedAnnouncement);
    QFETCH(QString, announcementAnswer);
    QFETCH(QString, expected);
    QFETCH(int, requests);
    FakePanel panel;
    Rig rig(panel);
    if (const auto s = cell(storedAnnouncement))
        Preferences::instance().setString(announcementKey, *s);
    panel.reply("GET", announcementRoute, answer(panel, announcementAnswer, "announcement"));
    // An announcement that is not known leads to a full refresh, which goes on to the video route,
    // so that route needs a reply too.
    panel.reply("GET", videoRoute, panel.ok(Json {{"video", nullptr}}));

    QCOMPARE(tst::await(resolveAnnouncementUrl()), cell(expected));
    QCOMPARE(panel.requestsTo(announcementRoute).size(), requests);
}

void TestClientLinks::channelReport_data()
{
    QTest::addColumn<int>("kind"); // 0 accepted, 1 panel error, 2 no answer within the limit
    QTest::addColumn<QStringList>("log");
    QTest::newRow("accepted") << 0 << QStringList();
    // The text after "mark skipped:" is the message from the panel's JSON body, not the HTTP
    // status.
    QTest::newRow("panel error") << 1 << QStringList {"[Channel] mark skipped: 服务器错误"};
    QTest::newRow("time-out") << 2 << QStringList {"[Channel] mark skipped: TimeoutException: Future not completed"};
}

void TestClientLinks::channelReport()
{
    QFETCH(int, kind);
    QFETCH(QStringList, log);
    FakePanel panel;
    tst::PanelSession session(panel);
    const QString route = QStringLiteral("/user/miniapp/channel");
    // Kind 0 registers no reply of its own for the route.
    if (kind == 1)
        panel.reply("POST", route, PanelReply::json(500, Json {{"message", "服务器错误"}}));
    if (kind == 2)
        panel.reply("POST", route, PanelReply::hang());
    tst::LogCapture capture;

    // The call is expected to finish normally for all three kinds; the log line is the only trace
    // of a failure. The hanging reply is ended by the limit, and 200 ms keeps that row short.
    tst::await(ChannelService::markIfNeeded(kind == 2 ? 200ms : ChannelService::limit));
    QCOMPARE(capture.lines(), log);
    // The request is recorded even if its reply hangs or is an error, so body and header are
    // checked for each kind.
    const tst::PanelRequest r = panel.requestsTo(route).at(0);
    QCOMPARE(json::dump(*r.json()), u"{\"channel\":\"lumeno\"}"_qs);
    QCOMPARE(r.header("api_key"), std::optional<QByteArray>(panel.account.token.toUtf8()));
    // No stored flag: every call reports again.
    panel.resetRoutes();
    // resetRoutes() takes away the reply set above but not the recorded requests, so the 2 below
    // includes the first call.
    tst::await(ChannelService::markIfNeeded());
    QCOMPARE(panel.requestsTo(route).size(), 2);
}

void TestClientLinks::versionNameIsOneSharedResult()
{
    QFuture<QString> first = AppInfo::versionName();
    QFuture<QString> second = AppInfo::versionName();
    // The future must be finished on return, so result() below has nothing to wait for.
    QVERIFY(first.isFinished());
    QCOMPARE(first.result(), buildsettings::appVersion);
    QCOMPARE(second.result(), first.result());
    // The version is written out here, so raising it means changing this line too.
    QCOMPARE(buildsettings::appVersion, u"1.0.1"_qs);
}

QTEST_MAIN(TestClientLinks)
#include "tst_client_links.moc"
