#include "core/errors.h"
#include "platform/reg_system_proxy.h"
#include "platform/state_file_system_proxy.h"
#include "platform/system_proxy_commands.h"
#include "support/recording_process_runner.h"
#include "support/test_helpers.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

class TestSystemProxy : public QObject {
    Q_OBJECT

private slots:
    void commandLines_data();
    void commandLines();
    void regProxyRunsEachLineSplitIntoArguments();
    void regProxyStopsAtTheFirstFailure_data();
    void regProxyStopsAtTheFirstFailure();
    void regProxyReadsTheCurrentValues_data();
    void regProxyReadsTheCurrentValues();
    void stateFileKeepsBothValues();
    void stateFileThatCannotBeWrittenFails();
};

namespace {
const QString key = QStringLiteral(R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings)");
}

void TestSystemProxy::commandLines_data()
{
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("port");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("on")
        << true << 10809
        << QStringList {
               R"(reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings" /v ProxyServer /t REG_SZ /d "127.0.0.1:10809" /f)",
               R"(reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings" /v ProxyEnable /t REG_DWORD /d 1 /f)"};
    QTest::newRow("on, other port")
        << true << 10812
        << QStringList {
               R"(reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings" /v ProxyServer /t REG_SZ /d "127.0.0.1:10812" /f)",
               R"(reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings" /v ProxyEnable /t REG_DWORD /d 1 /f)"};
    QTest::newRow("off")
        << false << 10809
        << QStringList {
               R"(reg add "HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings" /v ProxyEnable /t REG_DWORD /d 0 /f)"};
}

void TestSystemProxy::commandLines()
{
    QFETCH(bool, on);
    QFETCH(int, port);
    QFETCH(QStringList, lines);
    QCOMPARE(on ? wincmd::systemProxyOn(port) : wincmd::systemProxyOff(), lines);
}

void TestSystemProxy::regProxyRunsEachLineSplitIntoArguments()
{
    tst::RecordingProcessRunner runner;
    RegSystemProxy proxy(runner);
    tst::await(proxy.setProxy(true, 10809));
    tst::await(proxy.setProxy(false, 10809));

    const auto& calls = runner.calls();
    QCOMPARE(calls.size(), 3);
    for (const auto& call : calls)
        QCOMPARE(call.program, QStringLiteral("reg"));
    QCOMPARE(calls[0].arguments,
        (QStringList {"add", key, "/v", "ProxyServer", "/t", "REG_SZ", "/d", "127.0.0.1:10809", "/f"}));
    QCOMPARE(calls[1].arguments, (QStringList {"add", key, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "1", "/f"}));
    QCOMPARE(calls[2].arguments, (QStringList {"add", key, "/v", "ProxyEnable", "/t", "REG_DWORD", "/d", "0", "/f"}));
}

void TestSystemProxy::regProxyStopsAtTheFirstFailure_data()
{
    QTest::addColumn<bool>("started");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exit 1") << true << QStringLiteral("Exception: reg exited with code 1: ERROR: Access is denied.");
    QTest::newRow("cannot start") << false
                                  << QStringLiteral("Exception: reg could not be started: No such file or directory");
}

void TestSystemProxy::regProxyStopsAtTheFirstFailure()
{
    QFETCH(bool, started);
    QFETCH(QString, expected);

    tst::RecordingProcessRunner runner;
    runner.reply(QStringLiteral("reg"),
        started ? tst::exited(1, {}, QStringLiteral("ERROR: Access is denied.\r\n")) : tst::notStarted());
    RegSystemProxy proxy(runner);
    QString text;
    try {
        tst::await(proxy.setProxy(true, 10809));
    } catch (...) {
        text = failureLogText(std::current_exception());
    }
    QCOMPARE(text, expected);
    QCOMPARE(runner.calls().size(), 1);
}

void TestSystemProxy::regProxyReadsTheCurrentValues_data()
{
    // reg query's answers for the two values; exit code 1 is reg's "no such value".
    QTest::addColumn<int>("enableCode");
    QTest::addColumn<QString>("enableOut");
    QTest::addColumn<int>("serverCode");
    QTest::addColumn<QString>("serverOut");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("server");

    const QString head = QStringLiteral("\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet "
                                        "Settings\r\n");
    QTest::newRow("on at our port") << 0 << head + "    ProxyEnable    REG_DWORD    0x1\r\n\r\n"
                                    << 0 << head + "    ProxyServer    REG_SZ    127.0.0.1:10809\r\n\r\n"
                                    << true << true << "127.0.0.1:10809";
    QTest::newRow("off") << 0 << head + "    ProxyEnable    REG_DWORD    0x0\r\n"
                         << 0 << head + "    ProxyServer    REG_SZ    127.0.0.1:10809\r\n"
                         << true << false << "127.0.0.1:10809";
    QTest::newRow("per-scheme list") << 0 << head + "    ProxyEnable    REG_DWORD    0x1\r\n"
                                     << 0
                                     << head + "    ProxyServer    REG_SZ    http=10.0.0.1:80;https=10.0.0.1:443\r\n"
                                     << true << true << "http=10.0.0.1:80;https=10.0.0.1:443";
    QTest::newRow("values never written") << 1 << "" << 1 << "" << true << false << "";
    QTest::newRow("an answer without the value") << 0 << head << 0 << head << false << false << "";
    QTest::newRow("enable not a number") << 0 << head + "    ProxyEnable    REG_SZ    yes\r\n"
                                         << 1 << "" << true << false << "";
}

void TestSystemProxy::regProxyReadsTheCurrentValues()
{
    QFETCH(int, enableCode);
    QFETCH(QString, enableOut);
    QFETCH(int, serverCode);
    QFETCH(QString, serverOut);
    QFETCH(bool, readable);
    QFETCH(bool, enabled);
    QFETCH(QString, server);

    tst::RecordingProcessRunner runner;
    runner.setScript([&](const tst::RecordingProcessRunner::Call& call) {
        const bool enable = call.arguments.contains(QStringLiteral("ProxyEnable"));
        return tst::RecordingProcessRunner::Reply {
            tst::exited(enable ? enableCode : serverCode, enable ? enableOut : serverOut)};
    });
    RegSystemProxy proxy(runner);
    const std::optional<SystemProxy::Values> values = tst::await(proxy.currentValues());
    QCOMPARE(bool(values), readable);
    if (values) {
        QCOMPARE(values->enabled, enabled);
        QCOMPARE(values->server, server);
    }
    QVERIFY(!runner.calls().isEmpty());
    QCOMPARE(runner.calls().first().line(), QStringLiteral("reg query ") + key + QStringLiteral(" /v ProxyEnable"));
    if (readable)
        QCOMPARE(runner.calls().last().arguments, (QStringList {"query", key, "/v", "ProxyServer"}));
}

void TestSystemProxy::stateFileKeepsBothValues()
{
    tst::TempFolders folders;
    tst::LogCapture log;
    StateFileSystemProxy proxy;
    const QString path = QDir(folders.appSupport()).filePath(QStringLiteral("system-proxy.json"));
    QCOMPARE(proxy.filePath(), path);
    QVERIFY(!StateFileSystemProxy::read(path));

    // Off before anything was on: only the switch is written.
    tst::await(proxy.setProxy(false, 10809));
    auto state = StateFileSystemProxy::read(path);
    QVERIFY(state);
    QCOMPARE(state->proxyEnable, 0);
    QCOMPARE(state->proxyServer, QString());

    tst::await(proxy.setProxy(true, 10811));
    state = StateFileSystemProxy::read(path);
    QCOMPARE(state->proxyEnable, 1);
    QCOMPARE(state->proxyServer, QStringLiteral("127.0.0.1:10811"));

    // Off keeps the server value, as the registry does.
    tst::await(proxy.setProxy(false, 10900));
    state = StateFileSystemProxy::read(path);
    QCOMPARE(state->proxyEnable, 0);
    QCOMPARE(state->proxyServer, QStringLiteral("127.0.0.1:10811"));

    // Off again (every connect starts with one): the file is left as it is.
    const QDateTime old = QDateTime::currentDateTime().addDays(-1);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    tst::await(proxy.setProxy(false, 10901));
    QCOMPARE(QFileInfo(path).lastModified(), old);
    QCOMPARE(StateFileSystemProxy::read(path)->proxyServer, QStringLiteral("127.0.0.1:10811"));

    QCOMPARE(log.lines(),
        (QStringList {"[SystemProxy] ProxyEnable = 0", "[SystemProxy] ProxyServer = 127.0.0.1:10811, ProxyEnable = 1",
            "[SystemProxy] ProxyEnable = 0"}));
}

void TestSystemProxy::stateFileThatCannotBeWrittenFails()
{
    tst::TempFolders folders;
    // A folder where the file should be: the rename cannot replace it.
    const QString path = QDir(folders.appSupport()).filePath(QStringLiteral("system-proxy.json"));
    QVERIFY(QDir().mkpath(path + QStringLiteral("/x")));
    StateFileSystemProxy proxy;
    QVERIFY_THROWS_EXCEPTION(PlainException, tst::await(proxy.setProxy(true, 10809)));
}

QTEST_GUILESS_MAIN(TestSystemProxy)
#include "tst_system_proxy.moc"
