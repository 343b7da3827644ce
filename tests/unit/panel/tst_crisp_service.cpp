/*
 * Checks the support chat address that CrispService builds and what becomes of it when the chat is
 * opened. One table calls chatUrl directly and compares the whole encoded address. The others put
 * a remote configuration into preferences, let openChat find the website id there, and read the
 * result from a launcher override that records addresses. In those tests the order of the locals
 * matters: temporary folders first, then the configuration rig that registers with them, then the
 * launcher, all before openChat runs.
 */
#include "core/build_settings.h"
#include "panel/crisp_service.h"
#include "panel/remote_config_service.h"
#include "platform/preferences.h"
#include "support/recording_url_launcher.h"
#include "support/test_helpers.h"

#include <QTest>

namespace {
// The host comes from the build settings, so the expectations follow whatever host the build was
// configured with.
QString page()
{
    return u"https://"_qs + buildsettings::supportChatHost + u"/chat/embed/"_qs;
}

// The remote configuration as cached by an earlier run; no document address to fetch from.
struct RemoteConfigRig {
    // The service member is already constructed when this body runs, so the tests count on it
    // reading the cache when asked and not in its constructor. An empty document writes nothing,
    // which leaves the key unset instead of set to an empty text.
    explicit RemoteConfigRig(const QString& cachedDocument)
    {
        if (!cachedDocument.isEmpty())
            Preferences::instance().setString(QString::fromLatin1(RemoteConfigService::cacheKey), cachedDocument);
        // The pointer handed out is to this rig's own member, so the rig must stay in place and
        // outlive every use of the configuration.
        tst::TempFolders::current().provide([this](AppRoot::Provided& p) { p.remoteConfig = &service; });
    }
    ~RemoteConfigRig()
    {
        // A destructor's body runs before the members are destroyed, so the pointer is withdrawn
        // while the service still exists. The temporary folders must still be current here, which
        // is why each test declares them ahead of the rig.
        tst::TempFolders::current().provide([](AppRoot::Provided& p) { p.remoteConfig = nullptr; });
    }
    RemoteConfigService service {QStringList {u"https://panel.example"_qs}};
};
} // namespace

class TestCrispService : public QObject {
    Q_OBJECT

private slots:
    void chatUrl_data();
    void chatUrl();
    void openChat_data();
    void openChat();
    void unopenableAddressIsDropped();
};

// The texts are in the order of chatUrl's parameters, not of the query: the balance is texts[0]
// but comes out next to last, just before the fixed segment.
void TestCrispService::chatUrl_data()
{
    QTest::addColumn<QString>("websiteId");
    QTest::addColumn<QStringList>("texts"); // balance, expires, plan, traffic, e-mail, nickname
    QTest::addColumn<QString>("query");

    QTest::newRow("all six") << "c-42"
                             << QStringList {"12.50", "2025-03-05", "Pro", "1.00 GB / 100.00 GB", "a.b@example.com",
                                    "a.b"}
                             << "website_id=c-42&user_email=a.b%40example.com&user_nickname=a.b&data%5Bplan%5D=Pro"
                                "&data%5Bexpires%5D=2025-03-05&data%5Btraffic%5D=1.00+GB+%2F+100.00+GB"
                                "&data%5Bbalance%5D=12.50&data%5Bsegment%5D=velor_app_user";
    // An empty text drops its whole field, but "N/A" and "0 B / 0 B" are ordinary values and are
    // sent.
    QTest::newRow("empty nickname and balance are left out")
        << "c-42" << QStringList {"", "N/A", "No Subscription", "0 B / 0 B", "x@y.z", ""}
        << "website_id=c-42&user_email=x%40y.z&data%5Bplan%5D=No+Subscription&data%5Bexpires%5D=N%2FA"
           "&data%5Btraffic%5D=0+B+%2F+0+B&data%5Bsegment%5D=velor_app_user";
    // The website id keeps its key even when it is empty, unlike the other texts.
    QTest::newRow("no website id, nothing else")
        << "" << QStringList {"", "", "", "", "", ""} << "website_id=&data%5Bsegment%5D=velor_app_user";
    // A space is written as '+', so a real plus sign has to become %2B: "套餐 A+B" ends in "+A%2BB".
    // The '&' and '=' inside the id must not start a new field.
    QTest::newRow("delimiters and non-ASCII are encoded")
        << "id&x=1" << QStringList {"0", "—", "套餐 A+B", "", "a+b@c.d", "张三 & co"}
        << "website_id=id%26x%3D1&user_email=a%2Bb%40c.d&user_nickname=%E5%BC%A0%E4%B8%89+%26+co"
           "&data%5Bplan%5D=%E5%A5%97%E9%A4%90+A%2BB&data%5Bexpires%5D=%E2%80%94&data%5Bbalance%5D=0"
           "&data%5Bsegment%5D=velor_app_user";
    QTest::newRow("unreserved characters stay") << "a-b_c.d*e~f" << QStringList {"", "", "", "", "", ""}
                                                << "website_id=a-b_c.d*e~f&data%5Bsegment%5D=velor_app_user";
}

void TestCrispService::chatUrl()
{
    QFETCH(QString, websiteId);
    QFETCH(QStringList, texts);
    QFETCH(QString, query);
    const QUrl url = CrispService::chatUrl(websiteId, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);
    QVERIFY(url.isValid());
    // Encoding the finished query a second time would turn %40 into %2540; both ways of writing
    // out the QUrl have to leave it alone.
    QCOMPARE(url.toString(QUrl::FullyEncoded), page() + u'?' + query);
    QCOMPARE(QString::fromLatin1(url.toEncoded()), page() + u'?' + query);
}

void TestCrispService::openChat_data()
{
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("websiteId");
    QTest::newRow("id from the remote configuration") << R"({"contact":{"crisp_website_id":"c-42"}})"
                                                      << "c-42";
    QTest::newRow("empty id") << R"({"contact":{"crisp_website_id":""}})"
                              << "";
    QTest::newRow("blank id") << R"({"contact":{"crisp_website_id":"  "}})"
                              << "  ";
    QTest::newRow("no remote configuration") << ""
                                             << "";
}

void TestCrispService::openChat()
{
    QFETCH(QString, document);
    QFETCH(QString, websiteId);
    tst::TempFolders folders;
    RemoteConfigRig config(document);
    tst::UrlLauncherOverride launcher;
    tst::LogCapture log;

    // The id is returned as stored, blanks included; it is openChat that treats a blank one as
    // missing.
    QCOMPARE(tst::await(CrispService::getWebsiteId()), websiteId);
    const CrispService::Opening opening = tst::await(
        CrispService::openChat(u"1"_qs, u"2025-01-01"_qs, u"Pro"_qs, u"1 B / 2 B"_qs, u"u@e.x"_qs, u"u"_qs));
    // Without an id the page would open on no chat: nothing is opened, and the caller says so.
    if (websiteId.trimmed().isEmpty()) {
        QCOMPARE(opening, CrispService::Opening::unavailable);
        // Checks asked and not just launched: the launcher must not even have been approached.
        QVERIFY(launcher.launcher().asked().isEmpty());
        QCOMPARE(log.lines(), QStringList());
        return;
    }
    QCOMPARE(opening, CrispService::Opening::opened);

    const QString expected = page() + u"?website_id="_qs + websiteId
        + u"&user_email=u%40e.x&user_nickname=u&data%5Bplan%5D=Pro&data%5Bexpires%5D=2025-01-01"
          "&data%5Btraffic%5D=1+B+%2F+2+B&data%5Bbalance%5D=1&data%5Bsegment%5D=velor_app_user"_qs;
    QCOMPARE(launcher.launcher().launched().size(), 1);
    QCOMPARE(launcher.launcher().launched().at(0).toString(QUrl::FullyEncoded), expected);
    QCOMPARE(log.lines(), QStringList());
}

void TestCrispService::unopenableAddressIsDropped()
{
    tst::TempFolders folders;
    RemoteConfigRig config(u"{\"contact\":{\"crisp_website_id\":\"c-42\"}}"_qs);
    tst::UrlLauncherOverride launcher;
    // Refusing the scheme lets the address be built and handed over as usual, so that the failure
    // comes from the launcher: one address asked for, none launched.
    launcher.launcher().refuseScheme(u"https"_qs);
    QCOMPARE(
        tst::await(CrispService::openChat({}, {}, {}, {}, u"u@e.x"_qs, u"u"_qs)), CrispService::Opening::notOpened);
    QCOMPARE(launcher.launcher().asked().size(), 1);
    QCOMPARE(launcher.launcher().launched().size(), 0);
}

QTEST_GUILESS_MAIN(TestCrispService)
#include "tst_crisp_service.moc"
