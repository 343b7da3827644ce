#include "engine/exit_address_probe.h"
#include "support/test_helpers.h"

#include <QHttpServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

namespace {

// An HTTP proxy on 127.0.0.1 that answers each request itself, by the path asked for: "/html"
// an HTML page, "/long" a body of 2 KiB of digits, "/fail" status 500, anything else the address.
class AnsweringProxy final : public QObject {
public:
    explicit AnsweringProxy(QByteArray address)
        : address_(std::move(address))
    {
        server_.listen(QHostAddress::LocalHost, 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray head = s->readAll();
                    const QByteArray target = head.split(' ').value(1);
                    seen << QString::fromLatin1(target);
                    userAgents << QString::fromLatin1(head.mid(head.indexOf("User-Agent: ") + 12).split('\r').first());
                    QByteArray status = "200 OK", body = address_;
                    if (target.endsWith("/html"))
                        body = "<html><body>" + address_ + "</body></html>";
                    else if (target.endsWith("/long"))
                        body = QByteArray(2048, '1');
                    else if (target.endsWith("/fail"))
                        status = "500 Oops";
                    s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
    }
    int port() const { return server_.serverPort(); }
    QStringList seen;
    QStringList userAgents;

private:
    QTcpServer server_;
    QByteArray address_;
};

} // namespace

class TestExitAddressProbe : public QObject {
    Q_OBJECT

private slots:
    void addressIn_data();
    void addressIn();
    void routesAndServices_data();
    void routesAndServices();
};

void TestExitAddressProbe::addressIn_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("address");
    QTest::newRow("IPv4 with a line break") << QByteArray("203.0.113.7\n") << "203.0.113.7";
    QTest::newRow("IPv6") << QByteArray("  2001:db8::1 ") << "2001:db8::1";
    QTest::newRow("short IPv4 form") << QByteArray("127.1") << "";
    QTest::newRow("an HTML page") << QByteArray("<html>203.0.113.7</html>") << "";
    QTest::newRow("a scoped address") << QByteArray("fe80::1%eth0") << "";
    QTest::newRow("a name") << QByteArray("example.com") << "";
    QTest::newRow("bad UTF-8") << QByteArray("203.0.113.7\xff") << "";
    QTest::newRow("empty") << QByteArray("") << "";
}

void TestExitAddressProbe::addressIn()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, address);
    QCOMPARE(ExitAddressProbe::addressIn(body).value_or(QString()), address);
}

void TestExitAddressProbe::routesAndServices_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<bool>("tun");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("proxied");
    QTest::addColumn<int>("direct");
    QTest::newRow("the first service answers")
        << QStringList {"/a", "/ip", "/c", "/ip"} << false << "198.51.100.4" << QStringList {"/a"} << 0;
    QTest::newRow("HTML, a long body and a failure are skipped")
        << QStringList {"/html", "/long", "/fail", "/ip"} << false << "198.51.100.4"
        << QStringList {"/html", "/long", "/fail", "/ip"} << 0;
    QTest::newRow("TUN off: never directly") << QStringList {"/html", "/html", "/fail", "/fail"} << false << ""
                                             << QStringList {"/html", "/html", "/fail", "/fail"} << 0;
    QTest::newRow("TUN on: all four through the proxy, then directly")
        << QStringList {"/html", "/html", "/fail", "/fail"} << true << "192.0.2.9"
        << QStringList {"/html", "/html", "/fail", "/fail"} << 1;
}

void TestExitAddressProbe::routesAndServices()
{
    QFETCH(QStringList, paths);
    QFETCH(bool, tun);
    QFETCH(QString, address);
    QFETCH(QStringList, proxied);
    QFETCH(int, direct);

    AnsweringProxy proxy("198.51.100.4");
    // Reached only directly: the proxy answers every request itself.
    int directHits = 0;
    QHttpServer echo;
    echo.route(QStringLiteral("/<arg>"), [&](const QString&) {
        ++directHits;
        return QByteArray("192.0.2.9");
    });
    const int echoPort = echo.listen(QHostAddress::LocalHost, 0);
    QStringList urls;
    for (const QString& path : paths)
        urls << QStringLiteral("http://127.0.0.1:%1%2").arg(echoPort).arg(path);

    const std::optional<QString> found = tst::await(ExitAddressProbe::probe(proxy.port(), tun, {.urls = urls}));
    QCOMPARE(found.value_or(QString()), address);
    QStringList seenPaths;
    for (const QString& target : proxy.seen)
        seenPaths << QUrl(target).path();
    QCOMPARE(seenPaths, proxied);
    QCOMPARE(directHits, direct);
    for (const QString& agent : proxy.userAgents)
        QCOMPARE(agent, QStringLiteral("curl/8.0"));
}

QTEST_GUILESS_MAIN(TestExitAddressProbe)
#include "tst_exit_address_probe.moc"
