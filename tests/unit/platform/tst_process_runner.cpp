#include "core/async.h"
#include "platform/process_runner.h"
#include "support/test_helpers.h"

#include <QCoroSignal>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestProcessRunner : public QObject {
    Q_OBJECT

private slots:
    void runGivesExitCodeAndBothStreams_data();
    void runGivesExitCodeAndBothStreams();
    void missingProgramIsReportedNotThrown();
    void environmentAndWorkingFolderReachTheChild();
    void commandLineIsSplitLikeAShell_data();
    void commandLineIsSplitLikeAShell();
    void argumentsAreNeverInterpreted();
    void startStreamsOutputAndKill();
    void startOfMissingProgramThrows();
    void abandonedRunKeepsTheChildRunning();
};

void TestProcessRunner::runGivesExitCodeAndBothStreams_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");

    QTest::newRow("success") << "printf 'ok'" << 0 << "ok"
                             << "";
    QTest::newRow("exit code and stderr") << "printf 'bad' >&2; exit 3" << 3 << ""
                                          << "bad";
    // The octal escapes write the UTF-8 of 曜禾 in two separate writes, splitting the first character.
    QTest::newRow("utf-8 across writes") << "printf '\\346\\233'; printf '\\234\\347\\246\\276'" << 0
                                         << QString::fromUtf8("曜禾") << "";
}

void TestProcessRunner::runGivesExitCodeAndBothStreams()
{
    QFETCH(QString, script);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QProcessRunner runner;
    const ProcessResult r = tst::await(runner.run(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}));
    QVERIFY(r.started);
    QCOMPARE(r.exitCode, code);
    QCOMPARE(r.standardOutput, out);
    QCOMPARE(r.standardError, err);
    QCOMPARE(r.succeeded(), code == 0);
}

void TestProcessRunner::missingProgramIsReportedNotThrown()
{
    QProcessRunner runner;
    const ProcessResult r = tst::await(runner.run(QStringLiteral("/nonexistent/qv-no-such-program"), {}));
    QVERIFY(!r.started);
    QVERIFY(!r.errorText.isEmpty());
    QVERIFY(!r.succeeded());
}

void TestProcessRunner::environmentAndWorkingFolderReachTheChild()
{
    QTemporaryDir dir;
    QProcessRunner runner;
    RunOptions options;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QV_PROBE"), QStringLiteral("值 1"));
    options.environment = env;
    options.workingFolder = dir.path();
    const ProcessResult r = tst::await(runner.run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf '%s|%s' \"$QV_PROBE\" \"$PWD\"")}, options));
    QCOMPARE(r.standardOutput, QString::fromUtf8("值 1|") + dir.path());
}

void TestProcessRunner::commandLineIsSplitLikeAShell_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain words") << "/bin/echo a b"
                                 << "a b\n";
    QTest::newRow("quoted group") << "/bin/echo \"b c\" d"
                                  << "b c d\n";
    QTest::newRow("literal quote") << "/bin/echo \"x\"\"\"y\""
                                   << "x\"y\n";
}

void TestProcessRunner::commandLineIsSplitLikeAShell()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QProcessRunner runner;
    const ProcessResult r = tst::await(runner.runCommandLine(line));
    QVERIFY(r.started);
    QCOMPARE(r.standardOutput, expected);
}

void TestProcessRunner::argumentsAreNeverInterpreted()
{
    QProcessRunner runner;
    const QString tricky = QStringLiteral("$HOME & %PATH% ^ `id` ; 'q' \"d\"");
    const ProcessResult r = tst::await(runner.run(QStringLiteral("/bin/echo"), {tricky}));
    QCOMPARE(r.standardOutput, tricky + u'\n');

    const ProcessResult empty = tst::await(runner.runCommandLine(QStringLiteral("   ")));
    QVERIFY(!empty.started);
}

void TestProcessRunner::startStreamsOutputAndKill()
{
    QProcessRunner runner;
    auto child = tst::await(runner.start(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("printf 'ready\\n'; printf 'warn' >&2; exec sleep 60")}));
    QVERIFY(child->isRunning());
    QVERIFY(child->processId() > 0);
    QString out, err;
    connect(child.get(), &ChildProcess::standardOutputText, this, [&](const QString& t) { out += t; });
    connect(child.get(), &ChildProcess::standardErrorText, this, [&](const QString& t) { err += t; });
    QSignalSpy finished(child.get(), &ChildProcess::finished);
    QTRY_COMPARE_WITH_TIMEOUT(out, QStringLiteral("ready\n"), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(err, QStringLiteral("warn"), 10000);
    child->kill();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
    QCOMPARE(finished.at(0).at(1).toBool(), true);
    QVERIFY(!child->isRunning());
}

void TestProcessRunner::startOfMissingProgramThrows()
{
    QProcessRunner runner;
    QVERIFY_THROWS_EXCEPTION(
        ProcessStartError, tst::await(runner.start(QStringLiteral("/nonexistent/qv-no-such-program"), {})));
}

void TestProcessRunner::abandonedRunKeepsTheChildRunning()
{
    // A caller that stops waiting (as the quit path does at its limits) leaves the command to end
    // on its own; the run still completes later.
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("done"));
    QVERIFY(QProcess::execute(QStringLiteral("mkfifo"), {dir.filePath("fifo")}) == 0);
    QProcessRunner runner;
    auto run = runner.run(QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("read x < \"$0\"; : > \"$1\""), dir.filePath("fifo"), flag});
    QVERIFY_THROWS_EXCEPTION(
        TimeoutError, tst::await(async::withTimeout(std::move(run), std::chrono::milliseconds(50))));
    QVERIFY(!QFile::exists(flag));
    QVERIFY(tst::writeFile(dir.filePath("fifo"), "go\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(flag), 10000);
}

QTEST_MAIN(TestProcessRunner)
#include "tst_process_runner.moc"
