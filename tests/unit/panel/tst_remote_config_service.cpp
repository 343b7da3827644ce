/*
 * Runs RemoteConfigService against fake local panels to pin down how it picks the active domain
 * and where its configuration document comes from. A usable stored origin wins; otherwise the
 * domains of the document are tested in order, and the built-in default is the last resort. The
 * document comes from memory while recent, then from the URLs in turn, then from the cached copy.
 * The tests that touch Preferences set up TempFolders before doing so, since they count on
 * starting with nothing stored.
 */
#include "core/build_settings.h"
#include "core/service_endpoints.h"
#include "panel/remote_config_service.h"
#include "panel/user_agent_utils.h"
#include "platform/preferences.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"
#include "support/test_helpers.h"

#include <QTest>

using namespace std::chrono_literals;
using tst::FakePanel;
using tst::PanelReply;

namespace {

// In milliseconds, 21,600,000, the unit in which the clock and the stored fetch time are compared.
constexpr qint64 kSixHours = 6LL * 3600 * 1000;
// Keeps tests with a silent or failing host short; services built without it run with their own
// default limits.
const RemoteConfigService::Limits shortLimits {300ms, 300ms};

// Serves a document at "/config.json".
void serve(FakePanel& host, const Json& doc, int status = 200)
{
    host.onPath(
        "GET", "/config.json", [doc, status](const tst::PanelRequest&) { return PanelReply::json(status, doc); });
}

void answerRoot(FakePanel& host, PanelReply reply)
{
    host.onPath("GET", "/", [reply](const tst::PanelRequest&) { return reply; });
}

QString stored(const char* key)
{
    return Preferences::instance().getString(key).value_or("<none>");
}

} // namespace

class TestRemoteConfigService : public QObject {
    Q_OBJECT

private slots:
    void endpointList_data();
    void endpointList();
    void builtInOriginIsHttps();
    void allowedOrigins_data();
    void allowedOrigins();
    void nothingAnywhereGivesTheDefault();
    void storedOriginWinsWithoutATest();
    void storedPlainHttpOriginIsPassedOver();
    void domainTest_data();
    void domainTest();
    void noDomainAnswersGivesTheDefault();
    void documentIsReusedForSixHours();
    void badDocumentLeadsToTheNextUrl_data();
    void badDocumentLeadsToTheNextUrl();
    void cacheIsTheFallback();
    void crispWebsiteId_data();
    void crispWebsiteId();
    void localOriginLeavesTheStoredChoiceAlone();
};

void TestRemoteConfigService::endpointList_data()
{
    QTest::addColumn<QStringList>("endpoints");
    QTest::addColumn<QStringList>("configUrls");
    QTest::addColumn<QString>("defaultDomain");

    // An endpoint ending in ".json" is a document URL; one with no path beyond "/" is an origin
    // and can be the default domain. The port belongs to the origin and is kept.
    QTest::newRow("origin only") << QStringList {"https://panel.example:8443"} << QStringList {}
                                 << "https://panel.example:8443";
    QTest::newRow("document then origin with slash")
        << QStringList {"https://cfg.example/a/config.json", "https://panel.example/"}
        << QStringList {"https://cfg.example/a/config.json"} << "https://panel.example";
    // ".JSON" does not make a document URL, and "/path" keeps the second entry from being an
    // origin. With no origin in the list, the first entry is used just as it is written.
    QTest::newRow("suffix is case-sensitive; nothing qualifies") << QStringList {"https://cfg.example/c.JSON",
        "https://x.example/path"} << QStringList {} << "https://cfg.example/c.JSON";
    QTest::newRow("query and user info are not part of the origin")
        << QStringList {"https://u:p@panel.example/?a=1"} << QStringList {} << "https://panel.example";
}

void TestRemoteConfigService::endpointList()
{
    QFETCH(QStringList, endpoints);
    QFETCH(QStringList, configUrls);
    QFETCH(QString, defaultDomain);
    const RemoteConfigService service(endpoints);
    QCOMPARE(service.configUrls(), configUrls);
    QCOMPARE(service.defaultDomain(), defaultDomain);
}

void TestRemoteConfigService::builtInOriginIsHttps()
{
    const QStringList list = RemoteConfigService::builtInEndpoints();
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.first(), buildsettings::panelOrigin);
    // The default is returned without being tested, so at least its form has to meet the rule set
    // for stored and listed domains.
    QVERIFY(RemoteConfigService::isAllowedOrigin(RemoteConfigService(list).defaultDomain()));
}

void TestRemoteConfigService::allowedOrigins_data()
{
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("https") << "https://panel.example" << true;
    QTest::newRow("HTTPS") << "HTTPS://panel.example:8443/" << true;
    QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << true;
    QTest::newRow("http loopback v4 range") << "http://127.3.2.1" << true;
    QTest::newRow("http loopback v6") << "http://[::1]:8080" << true;
    QTest::newRow("http localhost") << "http://localhost:1" << true;
    QTest::newRow("http ip") << "http://203.0.113.7:8080" << false;
    QTest::newRow("http name") << "http://panel.example" << false;
    // The host begins like a loopback address but is an ordinary DNS name, so comparing only the
    // start of the host would wrongly accept it.
    QTest::newRow("http lookalike") << "http://127.0.0.1.panel.example" << false;
    QTest::newRow("ftp") << "ftp://panel.example" << false;
    QTest::newRow("no scheme") << "panel.example" << false;
}

void TestRemoteConfigService::allowedOrigins()
{
    QFETCH(QString, origin);
    QFETCH(bool, allowed);
    QCOMPARE(RemoteConfigService::isAllowedOrigin(origin), allowed);
}

void TestRemoteConfigService::nothingAnywhereGivesTheDefault()
{
    tst::TempFolders folders;
    RemoteConfigService service({"https://panel.example:8443"});
    QCOMPARE(tst::await(service.getActiveDomain()), QStringLiteral("https://panel.example:8443"));
    // The default must not be saved: a stored origin wins without a test, so on the next start it
    // would keep the document's domains from being looked at.
    QVERIFY(!Preferences::instance().contains(RemoteConfigService::activeDomainKey));
    QCOMPARE(tst::await(service.fetchConfig()), std::nullopt);
    // Held in memory: a value stored later is not read in this process.
    Preferences::instance().setString(RemoteConfigService::activeDomainKey, "https://other.example");
    QCOMPARE(tst::await(service.getActiveDomain()), QStringLiteral("https://panel.example:8443"));
}

void TestRemoteConfigService::storedOriginWinsWithoutATest()
{
    tst::TempFolders folders;
    FakePanel config;
    serve(config, Json {{"domains", Json::array({config.origin().toStdString()})}});
    // Nothing listens on this port, so the origin would fail if it were tested. It is plain http,
    // but on loopback, and so passes the origin rule.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/").arg(tst::closedPort());
    Preferences::instance().setString(RemoteConfigService::activeDomainKey, dead);
    RemoteConfigService service({config.origin() + "/config.json", "https://panel.example"});

    // The stored text comes back unchanged, its final slash included, and not even the document is
    // asked for.
    QCOMPARE(tst::await(service.getActiveDomain()), dead);
    QVERIFY(config.requests().isEmpty());
}

void TestRemoteConfigService::storedPlainHttpOriginIsPassedOver()
{
    tst::TempFolders folders;
    FakePanel config;
    FakePanel panel;
    serve(config, Json {{"domains", Json::array({panel.origin().toStdString()})}});
    Preferences::instance().setString(RemoteConfigService::activeDomainKey, "http://panel.example");
    RemoteConfigService service({config.origin() + "/config.json", "https://panel.example"}, shortLimits);

    // The stored http origin is not loopback, so the search goes on to the document, and the
    // domain found there replaces the stored one.
    QCOMPARE(tst::await(service.getActiveDomain()), panel.origin());
    QCOMPARE(stored(RemoteConfigService::activeDomainKey), panel.origin());
}

void TestRemoteConfigService::domainTest_data()
{
    QTest::addColumn<QString>("candidate"); // a status, "hang", "refused", "unparsable", "plain-http"
    QTest::addColumn<bool>("passes");

    QTest::newRow("200") << "200" << true;
    // The redirect points at the fallback panel. If it were followed, that panel would see a
    // request, and the count in domainTest() would be 1 and not 0.
    QTest::newRow("302 is not followed") << "302" << true;
    QTest::newRow("404") << "404" << true;
    // The line runs between 499 and 500: a client error still shows that a server is answering
    // there, a server error rules the domain out.
    QTest::newRow("499") << "499" << true;
    QTest::newRow("500") << "500" << false;
    QTest::newRow("503") << "503" << false;
    QTest::newRow("no answer in time") << "hang" << false;
    QTest::newRow("refused") << "refused" << false;
    QTest::newRow("unparsable") << "unparsable" << false;
    QTest::newRow("no host") << "nohost" << false;
    QTest::newRow("plain http elsewhere") << "plain-http" << false;
}

// The document lists the candidate first and a working fallback second. A passing candidate is
// chosen as it was written; a failing one must lead to the fallback, never to the default.
void TestRemoteConfigService::domainTest()
{
    QFETCH(QString, candidate);
    QFETCH(bool, passes);

    tst::TempFolders folders;
    FakePanel config;
    FakePanel first;
    FakePanel fallback;
    // The path is there on purpose: the test request goes to "/" on the host, while the chosen and
    // stored value keeps "/panel/".
    QString domain = first.origin() + "/panel/";
    bool ok = false;
    const int status = candidate.toInt(&ok);
    // A numeric cell is the status to answer with. For the words toInt() leaves ok false, and ok
    // is used again below to check the request only where a status was served.
    if (ok)
        answerRoot(first, PanelReply::text(status, "x").withHeader("Location", fallback.origin().toUtf8() + "/"));
    else if (candidate == u"hang")
        answerRoot(first, PanelReply::hang());
    else if (candidate == u"refused")
        domain = QStringLiteral("http://127.0.0.1:%1").arg(tst::closedPort());
    else if (candidate == u"unparsable")
        domain = "http://[::1";
    else if (candidate == u"nohost")
        domain = "https:///path";
    else if (candidate == u"plain-http")
        domain = "http://panel.example";
    serve(config, Json {{"domains", Json::array({domain.toStdString(), fallback.origin().toStdString()})}});
    RemoteConfigService service({config.origin() + "/config.json", "https://default.example"}, shortLimits);

    const QString chosen = tst::await(service.getActiveDomain());
    QCOMPARE(chosen, passes ? domain : fallback.origin());
    QCOMPARE(stored(RemoteConfigService::activeDomainKey), chosen);
    if (ok) {
        QCOMPARE(first.requests().size(), 1);
        QCOMPARE(first.last().path, QStringLiteral("/"));
        QCOMPARE(first.last().header("User-Agent"), UserAgentUtils::userAgent().toUtf8());
        QCOMPARE(first.last().header("Accept"), QByteArray("*/*"));
        // The host has not been chosen yet when it is tested, so the request must carry no
        // credentials.
        QVERIFY(!first.last().hasHeader("Authorization"));
    }
    // Later domains are not tested once one answers.
    QCOMPARE(fallback.requests().size(), passes ? 0 : 1);
    // Chosen once: the next call asks nobody.
    config.clearRequests();
    QCOMPARE(tst::await(service.getActiveDomain()), chosen);
    QVERIFY(config.requests().isEmpty());
}

void TestRemoteConfigService::noDomainAnswersGivesTheDefault()
{
    tst::TempFolders folders;
    FakePanel config;
    FakePanel down;
    answerRoot(down, PanelReply::empty(502));
    // The cached document names a domain that fails; the document URL itself fails too.
    serve(config, Json::object(), 500);
    // The way through: the URL answers 500, the cached copy supplies its one domain, that domain
    // answers 502, and the default remains. The single request seen by the failing host proves
    // that the cached list was really used.
    Preferences::instance().setString(RemoteConfigService::cacheKey,
        json::dump(Json {{"config_version", 2}, {"domains", Json::array({down.origin().toStdString()})}}));
    RemoteConfigService service({config.origin() + "/config.json", "https://default.example/"}, shortLimits);

    // The default comes back without the slash it has in the endpoint list.
    QCOMPARE(tst::await(service.getActiveDomain()), QStringLiteral("https://default.example"));
    QVERIFY(!Preferences::instance().contains(RemoteConfigService::activeDomainKey));
    QCOMPARE(down.requests().size(), 1);
}

// The clock is replaced, so the age of the document is exact. It is fetched at start, reused at
// start + 21,599,999 ms, and fetched again at start + 21,600,000 ms.
void TestRemoteConfigService::documentIsReusedForSixHours()
{
    tst::TempFolders folders;
    tst::ClockOverride clock;
    const qint64 start = clock.clock().nowMs();
    FakePanel config;
    serve(config, Json {{"config_version", 4}, {"domains", Json::array({"https://a.example"})}});
    RemoteConfigService service({config.origin() + "/config.json"});

    QCOMPARE(tst::await(service.fetchConfig())->configVersion(), 4);
    QCOMPARE(config.requests().size(), 1);
    // A successful fetch stores the time, the version and the document text itself; the text is
    // what later serves as the fallback.
    QCOMPARE(Preferences::instance().getInt(RemoteConfigService::lastFetchKey), std::optional<qint64>(start));
    QCOMPARE(Preferences::instance().getInt(RemoteConfigService::versionKey), std::optional<qint64>(4));
    const QString written = QString::fromUtf8(R"({"config_version":4,"domains":["https://a.example"]})");
    QCOMPARE(stored(RemoteConfigService::cacheKey), written);

    clock.advance(kSixHours - 1);
    tst::await(service.fetchConfig());
    QCOMPARE(config.requests().size(), 1);
    // A fetch time in the future (the clock was set back) counts as recent.
    clock.clock().set(start - 3600 * 1000);
    tst::await(service.fetchConfig());
    QCOMPARE(config.requests().size(), 1);

    // Exactly six hours is already too old. The new version number shows that the answer came from
    // the host and not from memory.
    clock.clock().set(start + kSixHours);
    serve(config, Json {{"config_version", 5}});
    QCOMPARE(tst::await(service.fetchConfig())->configVersion(), 5);
    QCOMPARE(config.requests().size(), 2);
    QCOMPARE(
        Preferences::instance().getInt(RemoteConfigService::lastFetchKey), std::optional<qint64>(start + kSixHours));
}

void TestRemoteConfigService::badDocumentLeadsToTheNextUrl_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // Text that is not JSON is taken for scrambled. This one is not base64 either, so it stays as
    // it is and fails to parse.
    QTest::newRow("not JSON, not scrambled") << 200 << QByteArray("<html>hello</html>");
    QTest::newRow("JSON but no object") << 200 << QByteArray(R"(["https://a.example"])");
    QTest::newRow("object of the wrong shape") << 200 << QByteArray(R"({"contact":"x"})");
    // The body of this row and the next would be accepted with status 200, so only the status can
    // be what rejects them.
    QTest::newRow("status other than 200") << 203 << QByteArray(R"({"config_version":9})");
    QTest::newRow("not found") << 404 << QByteArray(R"({"config_version":9})");
}

void TestRemoteConfigService::badDocumentLeadsToTheNextUrl()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    tst::TempFolders folders;
    FakePanel first;
    FakePanel second;
    // Each body is sent as application/json, even the HTML one, so the content type cannot be the
    // reason for passing it over.
    first.onPath("GET", "/config.json",
        [=](const tst::PanelRequest&) { return PanelReply::raw(status, body, "application/json"); });
    // The second publishes its document scrambled.
    const QByteArray plain = R"({"config_version":8,"contact":{"crisp_website_id":"site-1"}})";
    QByteArray scrambled = plain;
    const QByteArray key = buildsettings::remoteConfigScramblerKey.toUtf8();
    // The document has 60 bytes and the key 29, so the key starts over at bytes 29 and 58.
    for (qsizetype i = 0; i < scrambled.size(); ++i)
        scrambled[i] = char(scrambled[i] ^ key[i % key.size()]);
    second.onPath(
        "GET", "/cfg/v2.json", [=](const tst::PanelRequest&) { return PanelReply::text(200, scrambled.toBase64()); });
    RemoteConfigService service({first.origin() + "/config.json", second.origin() + "/cfg/v2.json"});

    const auto doc = tst::await(service.fetchConfig());
    QVERIFY(doc);
    QCOMPARE(doc->configVersion(), 8);
    // One request each: a bad answer is not asked for a second time but leads straight on to the
    // next URL.
    QCOMPARE(first.requests().size(), 1);
    QCOMPARE(second.requests().size(), 1);
    QCOMPARE(second.last().header("Accept"), QByteArray("*/*"));
}

void TestRemoteConfigService::cacheIsTheFallback()
{
    tst::TempFolders folders;
    tst::ClockOverride clock;
    FakePanel config;
    serve(config, Json::object(), 500);
    Preferences::instance().setString(
        RemoteConfigService::cacheKey, R"({"config_version":3,"domains":["https://cached.example"]})");
    // Has to lie at least six hours behind the clock, or the second call could be answered from
    // memory without a request.
    Preferences::instance().setInt(RemoteConfigService::lastFetchKey, 1000);
    RemoteConfigService service({config.origin() + "/config.json"});

    QCOMPARE(tst::await(service.fetchConfig())->domains(), QStringList {"https://cached.example"});
    // Reading the cache does not count as a fetch.
    QCOMPARE(Preferences::instance().getInt(RemoteConfigService::lastFetchKey), std::optional<qint64>(1000));
    // The copy in memory is old, so every call asks the URLs again before falling back.
    tst::await(service.fetchConfig());
    QCOMPARE(config.requests().size(), 2);

    // A damaged cache gives nothing and leaves the document in memory alone.
    Preferences::instance().setString(RemoteConfigService::cacheKey, "{broken");
    QCOMPARE(tst::await(service.fetchConfig()), std::nullopt);
    // This text parses, unlike the one before, and fails only when its shape is checked. That
    // error must end as an empty result and not leave the service as an exception.
    Preferences::instance().setString(RemoteConfigService::cacheKey, R"({"contact":7})");
    QCOMPARE(tst::await(service.fetchConfig()), std::nullopt);
}

void TestRemoteConfigService::crispWebsiteId_data()
{
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no document") << ""
                                 << "<none>";
    QTest::newRow("no contact") << R"({"domains":[]})"
                                << "<none>";
    QTest::newRow("contact without id") << R"({"contact":{"email":"a@b.example"}})"
                                        << "<none>";
    QTest::newRow("id") << R"({"contact":{"crisp_website_id":"c-42"}})"
                        << "c-42";
}

void TestRemoteConfigService::crispWebsiteId()
{
    QFETCH(QString, cache);
    QFETCH(QString, expected);
    tst::TempFolders folders;
    // The row without a document leaves the key unset, so the service finds no cache at all.
    if (!cache.isEmpty())
        Preferences::instance().setString(RemoteConfigService::cacheKey, cache);
    // The only endpoint is an origin, so there is no URL to fetch from and the id can come only
    // from the cache.
    RemoteConfigService service({"https://panel.example"});
    QCOMPARE(tst::await(service.getCrispWebsiteId()).value_or("<none>"), expected);
}

void TestRemoteConfigService::localOriginLeavesTheStoredChoiceAlone()
{
    FakePanel local;
    FakePanel other;
    // Declared before folders, which is given its address, so that it is destroyed after folders.
    const LocalOrigin origin {local.origin()};
    tst::TempFolders folders({.localOrigin = &origin});
    serve(local, Json {{"domains", Json::array({other.origin().toStdString()})}});
    // What a real profile holds: the service's own domain.
    Preferences::instance().setString(RemoteConfigService::activeDomainKey, "https://panel.example");
    // The list depends on the local origin set through folders, so it can only be asked for now.
    // It then holds the local panel and its document in place of the built-in origin.
    const QStringList endpoints = RemoteConfigService::builtInEndpoints();
    RemoteConfigService service(endpoints, shortLimits);
    const QString chosen = tst::await(service.getActiveDomain());

    QCOMPARE(endpoints, (QStringList {local.origin(), local.origin() + "/config.json"}));
    // The stored https origin would normally win untested. With a local origin set it is passed
    // over, and the domain from the local document is used without being saved over it.
    QCOMPARE(chosen, other.origin());
    QCOMPARE(local.count("GET", "/config.json"), 1);
    QCOMPARE(stored(RemoteConfigService::activeDomainKey), QStringLiteral("https://panel.example"));
}

// The service's requests and timeouts need an event loop, which the QCoreApplication made here
// provides without a display.
QTEST_GUILESS_MAIN(TestRemoteConfigService)
#include "tst_remote_config_service.moc"
