#include "engine/reachable_address.h"
#include "support/test_helpers.h"

#include <QTcpServer>
#include <QTest>

#include <memory>

namespace {
ServerNodePtr node(const QString& type, const QString& server, int port)
{
    ServerNode::Fields f;
    f.name = QStringLiteral("n");
    f.server = server;
    f.port = port;
    f.type = type;
    return ServerNode::make(std::move(f));
}

// A resolver pair for tests: fixed system addresses and a fixed DoH answer, counting lookups.
struct FakeResolvers {
    QStringList system;
    std::optional<QString> doh;
    bool systemFails = false;
    int lookups = 0;

    ReachableAddress::Options options()
    {
        ReachableAddress::Options o;
        o.systemLookup = [this](QString) -> QCoro::Task<QStringList> {
            ++lookups;
            if (systemFails)
                throw std::runtime_error("lookup failed");
            co_return system;
        };
        o.dohLookup = [this](QString) -> QCoro::Task<std::optional<QString>> {
            ++lookups;
            co_return doh;
        };
        return o;
    }
};

QStringList loopbacks(int from, int to)
{
    QStringList list;
    for (int i = from; i <= to; ++i)
        list << QStringLiteral("127.0.0.%1").arg(i);
    return list;
}
} // namespace

class TestReachableAddress : public QObject {
    Q_OBJECT

private slots:
    void ipTest_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ip");
        QTest::newRow("dotted") << "1.2.3.4" << true;
        QTest::newRow("groups above 255") << "999.1.1.1" << true;
        QTest::newRow("three groups") << "1.2.3" << false;
        QTest::newRow("IPv6") << "::1" << true;
        QTest::newRow("any colon") << "a:b" << true;
        QTest::newRow("host name") << "hk.example.com" << false;
        QTest::newRow("four-digit group") << "1.2.3.1000" << false;
    }

    void ipTest()
    {
        QFETCH(QString, text);
        QFETCH(bool, ip);
        QCOMPARE(ReachableAddress::isIpAddress(text), ip);
    }

    // Six system addresses: only the first four are probed, and the listening one is chosen.
    void firstListeningOfFourIsChosen()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.4")), 0));
        FakeResolvers fake;
        fake.system = loopbacks(2, 7);
        fake.doh = QStringLiteral("127.0.0.8");
        const auto chosen = tst::await(ReachableAddress::pickReachableIp(
            node(QStringLiteral("vmess"), QStringLiteral("hk.example.com"), listener.serverPort()), fake.options()));
        QCOMPARE(chosen, QStringLiteral("127.0.0.4"));
    }

    void fifthAndDohAreNeverProbed()
    {
        QTcpServer fifth;
        QVERIFY(fifth.listen(QHostAddress(QStringLiteral("127.0.0.6")), 0));
        QTcpServer dohAddress;
        QVERIFY(dohAddress.listen(QHostAddress(QStringLiteral("127.0.0.8")), fifth.serverPort()));
        FakeResolvers fake;
        fake.system = loopbacks(2, 7);
        fake.doh = QStringLiteral("127.0.0.8");
        QVERIFY(!tst::await(ReachableAddress::pickReachableIp(
            node(QStringLiteral("vless"), QStringLiteral("hk.example.com"), fifth.serverPort()), fake.options())));
    }

    void dohAloneWhenTheSystemFails()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.5")), 0));
        FakeResolvers fake;
        fake.systemFails = true;
        fake.doh = QStringLiteral("127.0.0.5");
        QCOMPARE(tst::await(ReachableAddress::pickReachableIp(
                     node(QStringLiteral("trojan"), QStringLiteral("t.example.com"), listener.serverPort()),
                     fake.options())),
            QStringLiteral("127.0.0.5"));
    }

    void duplicatesProbedOnce()
    {
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress(QStringLiteral("127.0.0.7")), 0));
        FakeResolvers fake;
        fake.system = {QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.2"), QStringLiteral("127.0.0.3")};
        fake.doh = QStringLiteral("127.0.0.7"); // the third distinct candidate
        QCOMPARE(tst::await(ReachableAddress::pickReachableIp(
                     node(QStringLiteral("shadowsocks"), QStringLiteral("s.example.com"), listener.serverPort()),
                     fake.options())),
            QStringLiteral("127.0.0.7"));
    }

    void noCandidates()
    {
        FakeResolvers fake;
        QVERIFY(!tst::await(ReachableAddress::pickReachableIp(
            node(QStringLiteral("vmess"), QStringLiteral("hk.example.com"), 443), fake.options())));
        QCOMPARE(fake.lookups, 2);
    }

    // IP servers need no choice; UDP-only protocols cannot be probed over TCP.
    void skipped_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("server");
        QTest::newRow("IP server") << "vmess"
                                   << "1.2.3.4";
        QTest::newRow("IPv6 server") << "vless"
                                     << "2001:db8::1";
        QTest::newRow("hysteria2") << "hysteria2"
                                   << "hy.example.com";
        QTest::newRow("tuic") << "tuic"
                              << "tu.example.com";
        QTest::newRow("wireguard") << "wireguard"
                                   << "wg.example.com";
        QTest::newRow("YAML hy2") << "hy2"
                                  << "hy.example.com";
    }

    void skipped()
    {
        QFETCH(QString, type);
        QFETCH(QString, server);
        FakeResolvers fake;
        fake.system = {QStringLiteral("127.0.0.2")};
        QVERIFY(!tst::await(ReachableAddress::pickReachableIp(node(type, server, 443), fake.options())));
        QCOMPARE(fake.lookups, 0);
    }

    void systemResolverOnLocalhost()
    {
        const QStringList addresses = tst::await(ReachableAddress::systemLookup(QStringLiteral("localhost")));
        QVERIFY(addresses.contains(QStringLiteral("127.0.0.1")) || addresses.contains(QStringLiteral("::1")));
        QVERIFY(tst::await(ReachableAddress::systemLookup(QStringLiteral("bad host name"))).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestReachableAddress)
#include "tst_reachable_address.moc"
