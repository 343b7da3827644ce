#include "engine/doh_resolver.h"
#include "panel/user_agent_utils.h"
#include "support/fake_panel.h"
#include "support/test_helpers.h"

#include <QTest>

using tst::FakePanel;
using tst::PanelReply;

namespace {
// Two local resolvers in place of the public ones.
struct Resolvers {
    FakePanel first;
    FakePanel second;
    tst::TempFolders folders;
    Resolvers()
    {
        folders.dohServers() = {{QStringLiteral("First"), first.origin() + QStringLiteral("/resolve")},
            {QStringLiteral("Second"), second.origin() + QStringLiteral("/resolve")}};
    }
};
} // namespace

class TestDohResolver : public QObject {
    Q_OBJECT

private slots:
    void answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("line");
        QTest::newRow("CNAME then A")
            << 200
            << QByteArray(
                   R"({"Status":0,"Answer":[{"name":"h.","type":5,"data":"cdn.example.net."},{"name":"cdn.","type":1,"TTL":60,"data":"203.0.113.7"}]})")
            << "203.0.113.7"
            << "";
        QTest::newRow("invalid address skipped")
            << 200 << QByteArray(R"({"Answer":[{"type":1,"data":"1.2.3.256"},{"type":1,"data":"1.2.3.4"}]})")
            << "1.2.3.4"
            << "";
        QTest::newRow("no Answer") << 200 << QByteArray(R"({"Status":3})") << ""
                                   << "[DoH] No valid A record in response: ";
        QTest::newRow("empty Answer") << 200 << QByteArray(R"({"Answer":[]})") << ""
                                      << "[DoH] No valid A record in response: ";
        QTest::newRow("only AAAA") << 200 << QByteArray(R"({"Answer":[{"type":28,"data":"::1"}]})") << ""
                                   << "[DoH] No valid A record in response: ";
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << ""
                                  << "[DoH] Failed to parse response: <html>";
        QTest::newRow("Answer not a list") << 200 << QByteArray(R"({"Answer":{}})") << ""
                                           << "[DoH] Failed to parse response: ";
        QTest::newRow("data a number") << 200 << QByteArray(R"({"Answer":[{"type":1,"data":7}]})") << ""
                                       << "[DoH] Failed to parse response: ";
        QTest::newRow("status 500") << 500 << QByteArray(R"({"Answer":[{"type":1,"data":"1.2.3.4"}]})") << ""
                                    << "[DoH] Response status: 500";
    }

    void answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, ip);
        QFETCH(QString, line);
        FakePanel server;
        server.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"),
            [&](const tst::PanelRequest&) { return PanelReply::raw(status, body, "application/dns-json"); });
        tst::LogCapture log;
        const auto got = tst::await(DohResolver::resolveWithServer(
            server.origin() + QStringLiteral("/resolve"), QStringLiteral("h.example.com")));
        QCOMPARE(got.value_or(QString()), ip);
        if (!line.isEmpty())
            QVERIFY2(log.contains(line), qPrintable(log.lines().join(u'\n')));
    }

    // The host goes out as one encoded parameter, with the JSON interface's headers.
    void request()
    {
        FakePanel server;
        server.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"), [](const tst::PanelRequest&) {
            return PanelReply::raw(200, R"({"Answer":[{"type":1,"data":"1.2.3.4"}]})", "application/dns-json");
        });
        tst::await(DohResolver::resolveWithServer(
            server.origin() + QStringLiteral("/resolve"), QStringLiteral("a&type=AAAA#b c")));
        QCOMPARE(server.requests().size(), 1);
        const tst::PanelRequest& r = server.last();
        QCOMPARE(r.queryValue(QStringLiteral("name")), QStringLiteral("a&type=AAAA#b c"));
        QCOMPARE(r.queryValue(QStringLiteral("type")), QStringLiteral("A"));
        QCOMPARE(r.header("Accept"), QByteArray("application/dns-json"));
        QCOMPARE(r.header("User-Agent"), UserAgentUtils::userAgent().toUtf8());
    }

    void silentResolverTimesOut()
    {
        FakePanel server;
        server.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"),
            [](const tst::PanelRequest&) { return PanelReply::hang(); });
        QVERIFY_THROWS_EXCEPTION(TimeoutError,
            tst::await(DohResolver::resolveWithServer(
                server.origin() + QStringLiteral("/resolve"), QStringLiteral("h"), std::chrono::milliseconds(200))));
    }

    // A failing first resolver hands over to the second; every step is on the console.
    void secondResolverAfterTheFirstFails()
    {
        Resolvers resolvers;
        resolvers.first.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"),
            [](const tst::PanelRequest&) { return PanelReply::empty(500); });
        resolvers.second.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"), [](const tst::PanelRequest&) {
            return PanelReply::raw(200, R"({"Answer":[{"type":1,"data":"198.51.100.2"}]})", "application/dns-json");
        });
        tst::LogCapture log;
        QCOMPARE(tst::await(DohResolver::resolve(QStringLiteral("hk.example.com"))), QStringLiteral("198.51.100.2"));
        QCOMPARE(log.lines(),
            (QStringList {
                QStringLiteral("[DoH] Starting resolution for: hk.example.com"),
                QStringLiteral("[DoH] Trying First (") + resolvers.first.origin() + QStringLiteral("/resolve)..."),
                QStringLiteral("[DoH] Response status: 500"),
                QStringLiteral("[DoH] ✗ First returned no result"),
                QStringLiteral("[DoH] Trying Second (") + resolvers.second.origin() + QStringLiteral("/resolve)..."),
                QStringLiteral("[DoH] Response status: 200"),
                QStringLiteral("[DoH] ✓ Resolved hk.example.com -> 198.51.100.2 via Second"),
            }));
    }

    void allFail()
    {
        Resolvers resolvers;
        resolvers.first.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"),
            [](const tst::PanelRequest&) { return PanelReply::close(); });
        resolvers.second.onPath(QStringLiteral("GET"), QStringLiteral("/resolve"),
            [](const tst::PanelRequest&) { return PanelReply::raw(200, "{}", "application/dns-json"); });
        tst::LogCapture log;
        QVERIFY(!tst::await(DohResolver::resolve(QStringLiteral("h.example.com"))));
        QVERIFY(log.contains(QStringLiteral("[DoH] ✗ First failed: ")));
        QVERIFY(log.contains(QStringLiteral("[DoH] ✗ Second returned no result")));
        QCOMPARE(log.lines().last(), QStringLiteral("[DoH] All DoH servers failed for h.example.com"));
    }

    void validIp_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("ok") << "10.0.0.255" << true;
        QTest::newRow("above 255") << "1.2.3.256" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("empty part") << "1..2.3" << false;
        QTest::newRow("sign") << "1.2.3.+4" << false;
    }

    void validIp()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(DohResolver::isValidIp(text), valid);
    }

    void builtInResolversAreHttps()
    {
        const auto servers = DohResolver::servers();
        QCOMPARE(servers.size(), 2);
        for (const auto& s : servers)
            QVERIFY(s.url.startsWith(u"https://"));
    }
};

QTEST_GUILESS_MAIN(TestDohResolver)
#include "tst_doh_resolver.moc"
