#include "platform/elevated_supervisor.h"
#include "platform/supervisor_scripts.h"
#include "support/recording_process_runner.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSupervisorScripts : public QObject {
    Q_OBJECT

private slots:
    void powershellScriptGolden();
    void powershellScriptFileHasAByteOrderMark();
    void elevationCommandLines();
    void powershellSupervisorRunsTheCommands();
    void shellLiteral_data();
    void shellLiteral();
    void posixScriptQuotesEveryPath();
    void posixScriptIsValidShell();
    void posixElevation_data();
    void posixElevation();
};

namespace {
// A user folder whose name would change a double-quoted PowerShell string or a shell word.
const QString support
    = QString::fromUtf8(R"(C:\Users\O'Neil $env:x `n\AppData\Roaming\曜禾云加速\曜禾云加速 · 溪棠专版)");

supervisor::Files windowsFiles()
{
    return {support + QStringLiteral(R"(\bin\sing-box.exe)"), support + QStringLiteral(R"(\singbox-config.json)"),
        support + QStringLiteral(R"(\singbox-output.log)"), support};
}
} // namespace

void TestSupervisorScripts::powershellScriptGolden()
{
    const QString s
        = QString::fromUtf8(R"(C:\Users\O''Neil $env:x `n\AppData\Roaming\曜禾云加速\曜禾云加速 · 溪棠专版)");
    const QStringList expected {
        "$singbox = '" + s + R"(\bin\sing-box.exe')",
        "$config = '" + s + R"(\singbox-config.json')",
        "$log = '" + s + R"(\singbox-output.log')",
        "$flagDir = '" + s + "'",
        "$stopFlag = Join-Path $flagDir 'config.stop'",
        "$reloadFlag = Join-Path $flagDir 'config.reload'",
        "Stop-Process -Name sing-box -Force -ErrorAction SilentlyContinue",
        "while ($true) {",
        "    if (Test-Path -LiteralPath $stopFlag) { Remove-Item -LiteralPath $stopFlag -Force; exit }",
        R"(    $proc = Start-Process -FilePath $singbox -ArgumentList 'run', '-c', ('"' + $config + '"') -PassThru -WindowStyle Hidden)",
        "    while (-not $proc.HasExited) {",
        "        if (Test-Path -LiteralPath $stopFlag) { $proc.Kill(); Remove-Item -LiteralPath $stopFlag -Force; exit "
        "}",
        "        elseif (Test-Path -LiteralPath $reloadFlag) { $proc.Kill(); Remove-Item -LiteralPath $reloadFlag "
        "-Force; break }",
        "        else { Start-Sleep -Milliseconds 500 }",
        "    }",
        "    if ($proc.HasExited) {",
        "        if (Test-Path -LiteralPath $stopFlag) { Remove-Item -LiteralPath $stopFlag -Force; exit }",
        "        else { Start-Sleep -Seconds 2 }",
        "    }",
        "}",
        "",
    };
    QCOMPARE(supervisor::powershellScript(windowsFiles()).split(QStringLiteral("\r\n")), expected);
}

void TestSupervisorScripts::powershellScriptFileHasAByteOrderMark()
{
    tst::RecordingProcessRunner runner;
    PowerShellSupervisor ps(runner);
    const QByteArray bytes = ps.script(windowsFiles());
    QCOMPARE(bytes.left(3), QByteArray("\xEF\xBB\xBF"));
    QCOMPARE(QString::fromUtf8(bytes.mid(3)), supervisor::powershellScript(windowsFiles()));
    QCOMPARE(ps.scriptFileName(), QStringLiteral("runner.ps1"));
}

void TestSupervisorScripts::elevationCommandLines()
{
    const auto start = wincmd::elevatedScript(support + QStringLiteral(R"(\runner.ps1)"));
    QCOMPARE(start.program, QStringLiteral("powershell"));
    const QString s
        = QString::fromUtf8(R"(C:\Users\O''Neil $env:x `n\AppData\Roaming\曜禾云加速\曜禾云加速 · 溪棠专版)");
    QCOMPARE(start.arguments,
        (QStringList {"-Command",
            R"(Start-Process powershell -ArgumentList "-ExecutionPolicy Bypass", "-File", '")" + s
                + R"(\runner.ps1"' -Verb RunAs -WindowStyle Hidden)"}));

    const auto kill = wincmd::elevatedTaskkill(QStringLiteral("sing-box.exe"));
    QCOMPARE(kill.program, QStringLiteral("powershell"));
    QCOMPARE(kill.arguments,
        (QStringList {"-Command",
            R"(Start-Process taskkill -ArgumentList "/F /T /IM sing-box.exe" -Verb RunAs -WindowStyle Hidden)"}));
}

void TestSupervisorScripts::powershellSupervisorRunsTheCommands()
{
    tst::RecordingProcessRunner runner;
    runner.reply(
        QStringLiteral("powershell"), tst::exited(1, {}, QStringLiteral("The operation was canceled by the user.")));
    PowerShellSupervisor ps(runner);
    const ProcessResult started = tst::await(ps.startElevated(QStringLiteral(R"(C:\S\runner.ps1)")));
    QCOMPARE(started.exitCode, 1);
    QCOMPARE(started.standardError, QStringLiteral("The operation was canceled by the user."));
    tst::await(ps.killElevated(QStringLiteral("sing-box.exe")));

    QCOMPARE(runner.calls().size(), 2);
    const auto expectedStart = wincmd::elevatedScript(QStringLiteral(R"(C:\S\runner.ps1)"));
    QCOMPARE(runner.calls()[0].program, expectedStart.program);
    QCOMPARE(runner.calls()[0].arguments, expectedStart.arguments);
    QCOMPARE(runner.calls()[1].arguments, wincmd::elevatedTaskkill(QStringLiteral("sing-box.exe")).arguments);
}

void TestSupervisorScripts::shellLiteral_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("literal");
    QTest::newRow("plain") << "/home/u/x"
                           << "'/home/u/x'";
    QTest::newRow("quote") << "/home/o'neil"
                           << R"('/home/o'\''neil')";
    QTest::newRow("expansions stay literal") << "$(id) `id` $HOME \""
                                             << "'$(id) `id` $HOME \"'";
    QTest::newRow("empty") << ""
                           << "''";
}

void TestSupervisorScripts::shellLiteral()
{
    QFETCH(QString, text);
    QFETCH(QString, literal);
    QCOMPARE(supervisor::shellLiteral(text), literal);
}

void TestSupervisorScripts::posixScriptQuotesEveryPath()
{
    const supervisor::Files files {
        "/s/o'n $(x)/bin/sing-box", "/s/o'n $(x)/singbox-config.json", "/s/o'n $(x)/log", "/s/o'n $(x)"};
    const QStringList lines = supervisor::posixScript(files).split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("#!/bin/sh"));
    QVERIFY(lines.contains(R"(singbox='/s/o'\''n $(x)/bin/sing-box')"));
    QVERIFY(lines.contains(R"(config='/s/o'\''n $(x)/singbox-config.json')"));
    QVERIFY(lines.contains(R"(flagDir='/s/o'\''n $(x)')"));
    QVERIFY(lines.contains(R"(stopFlag="$flagDir/config.stop")"));
    QVERIFY(lines.contains(R"(reloadFlag="$flagDir/config.reload")"));
    QVERIFY(lines.contains(R"(        "$singbox" run -c "$config" </dev/null >/dev/null 2>&1 &)"));
    // The paths appear nowhere else: every other use goes through a quoted variable.
    QCOMPARE(supervisor::posixScript(files).count(QStringLiteral("/s/o")), 3);
}

void TestSupervisorScripts::posixScriptIsValidShell()
{
    QTemporaryDir dir;
    const supervisor::Files files {"/s/o'n $(x)/bin/sing-box", "/s/c", "/s/l", "/s/o'n $(x)"};
    QVERIFY(tst::writeFile(dir.filePath("runner.sh"), supervisor::posixScript(files).toUtf8()));
    QProcess sh;
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-n"), dir.filePath("runner.sh")});
    QVERIFY(sh.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(sh.readAllStandardError()), QString());
    QCOMPARE(sh.exitCode(), 0);
}

void TestSupervisorScripts::posixElevation_data()
{
    QTest::addColumn<bool>("root");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("kill");
    QTest::newRow("user") << false << "pkexec /bin/sh /s/runner.sh"
                          << "pkexec pkill -KILL -x sing-box";
    QTest::newRow("root") << true << "/bin/sh /s/runner.sh"
                          << "pkill -KILL -x sing-box";
}

void TestSupervisorScripts::posixElevation()
{
    QFETCH(bool, root);
    QFETCH(QString, start);
    QFETCH(QString, kill);
    tst::RecordingProcessRunner runner;
    PosixSupervisor posix(runner, root);
    QCOMPARE(posix.scriptFileName(), QStringLiteral("runner.sh"));
    tst::await(posix.startElevated(QStringLiteral("/s/runner.sh")));
    tst::await(posix.killElevated(QStringLiteral("sing-box.exe")));
    QCOMPARE(runner.lines(), (QStringList {start, kill}));
}

QTEST_GUILESS_MAIN(TestSupervisorScripts)
#include "tst_supervisor_scripts.moc"
