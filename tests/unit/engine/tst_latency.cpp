#include "engine/latency_test_service.h"
#include "support/test_helpers.h"

#include <QTcpServer>
#include <QTest>

namespace {
ServerNodePtr nodeAt(const QString& host, int port)
{
    ServerNode::Fields f;
    f.name = QStringLiteral("n");
    f.server = host;
    f.port = port;
    f.type = QStringLiteral("trojan");
    return ServerNode::make(std::move(f));
}

int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed again when the server goes
}
} // namespace

class TestLatency : public QObject {
    Q_OBJECT

private slots:
    void listenerAnswers()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const auto ms
            = tst::await(LatencyTestService().testLatency(nodeAt(QStringLiteral("127.0.0.1"), server.serverPort())));
        QVERIFY(ms.has_value());
        QVERIFY(*ms >= 0);
    }

    void hostNameIsLookedUp()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QVERIFY(tst::await(LatencyTestService().testLatency(nodeAt(QStringLiteral("localhost"), server.serverPort()))));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("closed port") << "127.0.0.1" << closedPort();
        QTest::newRow("name that cannot be looked up") << "bad host name" << 443;
        QTest::newRow("no server") << "" << 443;
        QTest::newRow("port 0") << "127.0.0.1" << 0;
    }

    void failures()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QVERIFY(!tst::await(LatencyTestService().testLatency(nodeAt(host, port))));
    }
};

QTEST_GUILESS_MAIN(TestLatency)
#include "tst_latency.moc"
