#include "platform/process_table.h"
#include "platform/win_commands.h"
#include "support/recording_process_runner.h"
#include "support/test_helpers.h"

#include <QTest>

class TestWinCommands : public QObject {
    Q_OBJECT

private slots:
    void powershellLiteral_data();
    void powershellLiteral();
    void folderPrefix_data();
    void folderPrefix();
    void stopScriptHasTheExactText();
    void stopScriptDropsNamesThatAreNotPlain();
    void tasklistAndTaskkillArguments();
    void commandTableRunsTheCommands();
    void commandTableReportsAStopCommandThatCannotStart();
};

void TestWinCommands::powershellLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");

    QTest::newRow("plain") << R"(C:\Program Files\Quorvi\)"
                           << R"('C:\Program Files\Quorvi\')";
    QTest::newRow("ascii quote doubled") << R"(C:\Users\O'Brien\)"
                                         << R"('C:\Users\O''Brien\')";
    // PowerShell closes a single-quoted string at the typographic quotes as well.
    QTest::newRow("left single quote") << QString::fromUtf8("a\u2018b") << QString::fromUtf8("'a\u2018\u2018b'");
    QTest::newRow("right single quote") << QString::fromUtf8("a\u2019; calc; \u2019")
                                        << QString::fromUtf8("'a\u2019\u2019; calc; \u2019\u2019'");
    QTest::newRow("low-9 and reversed quotes")
        << QString::fromUtf8("\u201a\u201b") << QString::fromUtf8("'\u201a\u201a\u201b\u201b'");
    QTest::newRow("dollar and backtick stay literal") << "$env:X `n \""
                                                      << "'$env:X `n \"'";
    QTest::newRow("empty") << ""
                           << "''";
}

void TestWinCommands::powershellLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(wincmd::powershellLiteral(text), literal);
}

void TestWinCommands::folderPrefix_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("prefix");

    QTest::newRow("backslashes") << R"(C:\Apps\QuorviCloud)"
                                 << R"(C:\Apps\QuorviCloud\)";
    QTest::newRow("forward slashes from Qt") << "C:/Apps/QuorviCloud"
                                             << R"(C:\Apps\QuorviCloud\)";
    QTest::newRow("one trailing separator kept") << R"(C:\Apps\QuorviCloud\)"
                                                 << R"(C:\Apps\QuorviCloud\)";
    QTest::newRow("drive root") << "C:/"
                                << R"(C:\)";
}

void TestWinCommands::folderPrefix()
{
    QFETCH(QString, folder);
    QFETCH(QString, prefix);
    QCOMPARE(wincmd::folderPrefix(folder), prefix);
}

void TestWinCommands::stopScriptHasTheExactText()
{
    const auto command = wincmd::stopProcessesUnderFolders({"xray", "sing-box"},
        {"C:/Apps/Quorvi Cloud",
            QString::fromUtf8(R"(C:\Users\O'Neil\AppData\Roaming\曜禾云加速\曜禾云加速 · 溪棠专版)")});
    QCOMPARE(command.program, QStringLiteral("powershell"));
    QCOMPARE(command.arguments.size(), 4);
    QCOMPARE(command.arguments.mid(0, 3), QStringList({"-NoProfile", "-NonInteractive", "-Command"}));
    QCOMPARE(command.arguments.at(3),
        QString::fromUtf8(
            R"($d=@('C:\Apps\Quorvi Cloud\','C:\Users\O''Neil\AppData\Roaming\曜禾云加速\曜禾云加速 · 溪棠专版\'); )"
            R"(Get-Process xray,sing-box -EA SilentlyContinue | Where-Object { $p=$_.Path; $p -and )"
            R"(($d | Where-Object { $p.StartsWith($_, 'OrdinalIgnoreCase') }) } | Stop-Process -Force )"
            R"(-EA SilentlyContinue)"));
}

void TestWinCommands::stopScriptDropsNamesThatAreNotPlain()
{
    const auto some = wincmd::stopProcessesUnderFolders({"xray; Remove-Item C:\\", "xray"}, {"C:/A"});
    QVERIFY(some.arguments.at(3).contains(QStringLiteral("Get-Process xray -EA")));
    QVERIFY(!some.arguments.at(3).contains(QStringLiteral("Remove-Item")));
    // Get-Process without a name would list every process, this program's own included.
    const auto none = wincmd::stopProcessesUnderFolders({"a b"}, {"C:/A"});
    QCOMPARE(none.arguments.at(3), QStringLiteral("exit 0"));
}

void TestWinCommands::tasklistAndTaskkillArguments()
{
    QCOMPARE(wincmd::tasklistImage("sing-box.exe"),
        (wincmd::CommandLine {"tasklist", {"/FI", "IMAGENAME eq sing-box.exe", "/NH"}}));
    QCOMPARE(wincmd::taskkillImage("sing-box.exe", false),
        (wincmd::CommandLine {"taskkill", {"/F", "/IM", "sing-box.exe"}}));
    QCOMPARE(
        wincmd::taskkillImage("xray.exe", true), (wincmd::CommandLine {"taskkill", {"/F", "/T", "/IM", "xray.exe"}}));
}

void TestWinCommands::commandTableRunsTheCommands()
{
    tst::RecordingProcessRunner runner;
    runner.reply("tasklist", tst::exited(0, "sing-box.exe                 4242 Console    1     10,000 K\r\n"));
    runner.reply("taskkill", tst::exited(128, {}, "ERROR: The process \"xray.exe\" not found."));
    CommandProcessTable table(runner);

    QVERIFY(tst::await(table.isImageRunning("sing-box.exe")));
    runner.reply("tasklist", tst::exited(0, "INFO: No tasks are running which match the specified criteria.\r\n"));
    QVERIFY(!tst::await(table.isImageRunning("sing-box.exe")));
    runner.reply("tasklist", tst::notStarted());
    QVERIFY(!tst::await(table.isImageRunning("sing-box.exe")));

    const ProcessResult killed = tst::await(table.killImage("xray.exe", true));
    QCOMPARE(killed.exitCode, 128);
    tst::await(table.killUnderFolders({"xray", "sing-box"}, {"C:/P"}));
    tst::await(table.killUnderFolders({}, {"C:/P"}));

    QStringList stop = wincmd::stopProcessesUnderFolders({"xray", "sing-box"}, {"C:/P"}).arguments;
    stop.prepend("powershell");
    const QStringList expected {
        "tasklist /FI IMAGENAME eq sing-box.exe /NH",
        "tasklist /FI IMAGENAME eq sing-box.exe /NH",
        "tasklist /FI IMAGENAME eq sing-box.exe /NH",
        "taskkill /F /T /IM xray.exe",
        stop.join(' '),
    };
    QCOMPARE(runner.lines(), expected);
}

void TestWinCommands::commandTableReportsAStopCommandThatCannotStart()
{
    tst::RecordingProcessRunner runner;
    runner.reply("powershell", tst::notStarted("The system cannot find the file specified."));
    CommandProcessTable table(runner);
    try {
        tst::await(table.killUnderFolders({"xray"}, {"C:/P"}));
        QFAIL("expected a failure");
    } catch (const ProcessStartError& e) {
        QCOMPARE(e.text(), QStringLiteral("powershell: The system cannot find the file specified."));
    }
}

QTEST_MAIN(TestWinCommands)
#include "tst_win_commands.moc"
