#include "engine/core_program.h"
#include "engine/port_finder.h"

#include <QSet>
#include <QTcpServer>
#include <QTest>

class TestPortFinder : public QObject {
    Q_OBJECT

private slots:
    void findAvailablePort_data();
    void findAvailablePort();
    void takenLoopbackPortIsSkipped();
    void coreProgramTable_data();
    void coreProgramTable();
};

void TestPortFinder::findAvailablePort_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("taken");
    QTest::addColumn<int>("expected");

    QTest::newRow("free") << 10808 << QList<int> {} << 10808;
    QTest::newRow("start taken") << 10808 << QList<int> {10808} << 10809;
    QTest::newRow("a run taken") << 10808 << QList<int> {10808, 10809, 10810} << 10811;
    QTest::newRow("65534 is the last tried") << 65534 << QList<int> {} << 65534;
    QTest::newRow("65535 never tried") << 65534 << QList<int> {65534} << 65534;
}

void TestPortFinder::findAvailablePort()
{
    QFETCH(int, start);
    QFETCH(QList<int>, taken);
    QFETCH(int, expected);
    QList<int> tried;
    const int port = PortFinder::findAvailablePort(start, [&](int p) {
        tried << p;
        return !taken.contains(p);
    });
    QCOMPARE(port, expected);
    for (int p : tried)
        QVERIFY(p < 65535);
}

void TestPortFinder::takenLoopbackPortIsSkipped()
{
    // Two listeners side by side: the port between them is the answer for the first.
    QTcpServer first, second;
    QVERIFY(first.listen(QHostAddress::LocalHost, 0));
    const int base = first.serverPort();
    if (!second.listen(QHostAddress::LocalHost, quint16(base + 2)))
        QSKIP("neighbouring port in use");
    QVERIFY(!PortFinder::canBindLoopback(base));
    const int socks = PortFinder::findAvailablePort(base);
    QVERIFY(socks > base);
    const int http = PortFinder::findAvailablePort(socks + 1);
    QVERIFY(http > socks);
    QVERIFY(http != base + 2);
    // The chosen ports are not held.
    QVERIFY(PortFinder::canBindLoopback(socks));
}

void TestPortFinder::coreProgramTable_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("variable");

    QTest::newRow("xray.exe") << R"(C:\App\bin\xray.exe)" << QStringList {"run", "-c", "/c.json"}
                              << "XRAY_LOCATION_ASSET";
    QTest::newRow("Xray.EXE") << R"(C:\App\bin\Xray.EXE)" << QStringList {"run", "-c", "/c.json"}
                              << "XRAY_LOCATION_ASSET";
    QTest::newRow("xray") << "/opt/q/bin/xray" << QStringList {"run", "-c", "/c.json"} << "XRAY_LOCATION_ASSET";
    QTest::newRow("v2ray") << "/usr/bin/v2ray" << QStringList {"-config", "/c.json"} << "V2RAY_LOCATION_ASSET";
    QTest::newRow("unknown") << "/usr/bin/sing-box" << QStringList {} << "";
}

void TestPortFinder::coreProgramTable()
{
    QFETCH(QString, path);
    QFETCH(QStringList, arguments);
    QFETCH(QString, variable);
    const auto program = CoreProgram::forExecutable(path);
    QCOMPARE(bool(program), !variable.isEmpty());
    if (!program)
        return;
    QCOMPARE(program->arguments(QStringLiteral("/c.json")), arguments);
    QCOMPARE(program->assetVariable, variable);
}

QTEST_GUILESS_MAIN(TestPortFinder)
#include "tst_port_finder.moc"
