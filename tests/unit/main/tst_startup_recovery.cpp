/*
 * Checks what a start does about things an earlier run left behind: cores still running, a system
 * proxy still switched on, a supervisor and half-written files. Each test puts such leftovers into
 * a temporary support folder, usually along with a run record, calls recoverEarlierRun() and then
 * looks at the processes and files. The record decides what recovery may touch, and each entry
 * must still match the present state before anything is ended or switched off. A settled record is
 * deleted, so its file being gone is part of what the tests check.
 */
#include "main/startup_recovery.h"
#include "platform/folders.h"
#include "platform/process_marks.h"
#include "platform/run_record.h"
#include "platform/state_file_system_proxy.h"
#include "platform/supervisor_scripts.h"
#include "support/proc_processes.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <limits>
#include <unistd.h>

namespace {

// The folder is looked up on each call, so the path follows the temporary folders of the current
// test.
QString support(const QString& name)
{
    return QDir(Folders::appSupport()).filePath(name);
}

// A process of this user that runs until the test ends it, as a core would.
struct Leftover {
    // A real process is needed, since start marks are read from the running system. The 600
    // seconds bound its life should the test program die before the destructor runs.
    QProcess process;
    Leftover()
    {
        process.start(QStringLiteral("sleep"), {QStringLiteral("600")});
        // The process id is known only once the process has started.
        process.waitForStarted();
    }
    // Also right when the test has already had the process ended: kill() then does nothing, and
    // the wait returns at once or collects the finished child.
    ~Leftover()
    {
        process.kill();
        process.waitForFinished();
    }
    // QProcess gives 0 once it has noticed that the process ended, so a test that needs the id
    // after that must keep a copy.
    qint64 pid() const { return process.processId(); }
};

void writeProxyState(int enable, const QString& server)
{
    const QByteArray bytes
        = QString::fromLatin1(R"({"ProxyServer": "%1", "ProxyEnable": %2})").arg(server).arg(enable).toUtf8();
    QVERIFY(tst::writeFile(support(QString::fromLatin1(StateFileSystemProxy::fileName)), bytes));
}

} // namespace

// Each test and each data row gets its own folders, so a record, flag or proxy state cannot reach
// the next one.
class TestStartupRecovery : public QObject {
    Q_OBJECT

private slots:
    void init() { folders_ = std::make_unique<tst::TempFolders>(); }
    void cleanup() { folders_.reset(); }

    void startMarksTellProcessesApart();
    void recordedCoresAreEndedOnlyWhileTheyAreTheSameProcess_data();
    void recordedCoresAreEndedOnlyWhileTheyAreTheSameProcess();
    void systemProxyIsSwitchedOffOnlyWhenItIsStillOurs_data();
    void systemProxyIsSwitchedOffOnlyWhenItIsStillOurs();
    void supervisorLeftRunningIsToldToStop();
    void interruptedSavesAreRemoved();
    void orderlyEndLeavesNothingToRecover();

private:
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestStartupRecovery::startMarksTellProcessesApart()
{
    Leftover core;
    const auto mark = processmarks::startMark(core.pid());
    QVERIFY(mark);
    // The same for the whole life of the process.
    QCOMPARE(processmarks::startMark(core.pid()), mark);
    // No process answers to either id, and the result is then an empty optional, not an error.
    QVERIFY(!processmarks::startMark(0));
    QVERIFY(!processmarks::startMark(std::numeric_limits<int>::max()));
    // Another user's process has none, and is never ended.
    if (::getuid() != 0) {
        // Process 1 normally belongs to root, so the check makes sense only for other users. The
        // mark passed below is the core's own, a real mark but of the wrong process.
        QVERIFY(!processmarks::startMark(1));
        QVERIFY(!processmarks::endIfStartedAt(1, *mark));
    }
    // An empty mark must count as no match. Were it taken as "any process", a damaged record could
    // end a stranger.
    QVERIFY(!processmarks::endIfStartedAt(core.pid(), QString()));
    QVERIFY(tst::alive(core.pid()));
    QVERIFY(processmarks::endIfStartedAt(core.pid(), *mark));
    QTRY_VERIFY(!tst::alive(core.pid()));
}

void TestStartupRecovery::recordedCoresAreEndedOnlyWhileTheyAreTheSameProcess_data()
{
    QTest::addColumn<bool>("sameMark");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("logged");
    QTest::newRow("the core still runs") << true << true << "ended a core left running";
    // The id was given to another process since: its start mark differs.
    QTest::newRow("the id is another process's now") << false << false << "is another process now";
}

void TestStartupRecovery::recordedCoresAreEndedOnlyWhileTheyAreTheSameProcess()
{
    QFETCH(bool, sameMark);
    QFETCH(bool, ended);
    QFETCH(QString, logged);

    Leftover core;
    QVERIFY(tst::alive(core.pid()));
    const std::optional<QString> mark = processmarks::startMark(core.pid());
    QVERIFY(mark);
    // For the changed case the part before the first colon is kept and the rest replaced: a mark
    // "abc:57310" would be recorded as "abc:1". The id is still right, so the mark alone has to
    // stop recovery.
    const QString recorded = sameMark ? *mark : mark->section(u':', 0, 0) + QStringLiteral(":1");
    QVERIFY(runrecord::addCore({core.pid(), recorded, QStringLiteral("/opt/app/bin/xray")}));
    QCOMPARE(runrecord::read().cores.size(), 1);

    StateFileSystemProxy proxy;
    tst::LogCapture log;
    tst::await(startuprecovery::recoverEarlierRun(proxy));

    // A process takes a moment to go after it is told to end, so that case is polled. Survival can
    // be checked at once, as recovery has been awaited.
    if (ended)
        QTRY_VERIFY(!tst::alive(core.pid()));
    else
        QVERIFY(tst::alive(core.pid()));
    QVERIFY2(log.lines().filter(QStringLiteral("[Recovery]")).join(u'\n').contains(logged),
        qPrintable(log.lines().join(u'\n')));
    // Settled: the next start finds nothing.
    QVERIFY(!QFileInfo::exists(runrecord::path()));
}

void TestStartupRecovery::systemProxyIsSwitchedOffOnlyWhenItIsStillOurs_data()
{
    QTest::addColumn<QString>("recorded"); // the server this program recorded; empty: none
    QTest::addColumn<int>("enable");
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("enableAfter");

    // The one row where the switch goes from 1 to 0: the proxy is on and its server equals the
    // recorded one.
    QTest::newRow("still pointing at our dead core") << "127.0.0.1:10809" << 1 << "127.0.0.1:10809" << 0;
    QTest::newRow("another program's proxy since") << "127.0.0.1:10809" << 1 << "127.0.0.1:8080" << 1;
    // Host and port both have to match. Here the port is the recorded 10809, but the host is not,
    // so the setting stays on.
    QTest::newRow("another host at our port") << "127.0.0.1:10809" << 1 << "10.0.0.2:10809" << 1;
    QTest::newRow("switched off since") << "127.0.0.1:10809" << 0 << "127.0.0.1:10809" << 0;
    // Nothing recorded: a loopback value looks like ours but this program did not write it.
    QTest::newRow("nothing recorded") << "" << 1 << "127.0.0.1:10809" << 1;
}

void TestStartupRecovery::systemProxyIsSwitchedOffOnlyWhenItIsStillOurs()
{
    QFETCH(QString, recorded);
    QFETCH(int, enable);
    QFETCH(QString, server);
    QFETCH(int, enableAfter);

    writeProxyState(enable, server);
    if (!recorded.isEmpty())
        QVERIFY(runrecord::setSystemProxy(recorded));
    StateFileSystemProxy proxy;
    tst::await(startuprecovery::recoverEarlierRun(proxy));

    const auto state = StateFileSystemProxy::read(proxy.filePath());
    QVERIFY(state);
    QCOMPARE(state->proxyEnable, enableAfter);
    // Only the switch may change. The server text stays as it was, in the row that is switched off
    // too.
    QCOMPARE(state->proxyServer, server);
    QVERIFY(!QFileInfo::exists(runrecord::path()));
}

void TestStartupRecovery::supervisorLeftRunningIsToldToStop()
{
    const QString stop = support(QString::fromLatin1(supervisor::stopFlagName));
    const QString reload = support(QString::fromLatin1(supervisor::reloadFlagName));
    StateFileSystemProxy proxy;

    // Nothing recorded: no flag appears.
    QVERIFY(tst::writeFile(reload, ""));
    // The reload flag written above also serves the second half: it is known to exist, so its
    // absence there means that recovery removed it.
    tst::await(startuprecovery::recoverEarlierRun(proxy));
    QVERIFY(!QFileInfo::exists(stop));

    // The record alone makes the difference between the two passes. With it set, recovery leaves
    // the stop flag for the supervisor and takes away the reload flag.
    QVERIFY(runrecord::setSupervisor(true));
    tst::await(startuprecovery::recoverEarlierRun(proxy));
    QVERIFY(QFileInfo::exists(stop));
    QVERIFY(!QFileInfo::exists(reload));
}

void TestStartupRecovery::interruptedSavesAreRemoved()
{
    // A name goes when it is a known file's name, a dot and exactly six letters or digits.
    // ".AbC123" fits, while ".abc" is too short, ".AbC1234" too long and ".AbC12!" has a wrong
    // character; "notes.txt.AbC123" stays because notes.txt is not one of the known files.
    const QStringList gone {"preferences.json.AbC123", "subscription.txt.x9Y8z7", "system-proxy.json.QQQQQQ",
        "rules/geosite.dat.Zz0099", "rules/state.json.aaaaaa"};
    const QStringList kept {"preferences.json", "subscription.txt", "rules/geosite.dat",
        // The move-aside of an unreadable preferences file, and names that are no temporary file.
        "preferences.json.1700000000000.corrupt", "preferences.json.abc", "preferences.json.AbC1234",
        "notes.txt.AbC123", "rules/geosite.dat.AbC12!"};
    QVERIFY(QDir().mkpath(support(QStringLiteral("rules"))));
    for (const QString& name : gone + kept)
        QVERIFY(tst::writeFile(support(name), "x"));

    StateFileSystemProxy proxy;
    tst::await(startuprecovery::recoverEarlierRun(proxy));
    for (const QString& name : gone)
        QVERIFY2(!QFileInfo::exists(support(name)), qPrintable(name));
    for (const QString& name : kept)
        QVERIFY2(QFileInfo::exists(support(name)), qPrintable(name));

    // Sign-out takes those beside the preferences and the cache (the rule store may be writing).
    for (const QString& name : gone)
        QVERIFY(tst::writeFile(support(name), "x"));
    // With false the rules folder is left alone, so gone[3], a leftover of rules/geosite.dat, must
    // survive although recovery removed it above.
    startuprecovery::removeInterruptedSaves(false);
    QVERIFY(!QFileInfo::exists(support(gone[0])));
    QVERIFY(!QFileInfo::exists(support(gone[1])));
    QVERIFY(QFileInfo::exists(support(gone[3])));
}

// A record that was kept in order (every core removed as it ended, the proxy cleared when it went
// off) sets nothing off.
void TestStartupRecovery::orderlyEndLeavesNothingToRecover()
{
    // Kept running throughout, so that a recovery acting on a core already struck from the record
    // would be noticed.
    Leftover core;
    QVERIFY(runrecord::addCore({core.pid(), *processmarks::startMark(core.pid()), QStringLiteral("xray")}));
    QVERIFY(runrecord::setSystemProxy(QStringLiteral("127.0.0.1:10809")));
    QVERIFY(QFileInfo::exists(runrecord::path()));
    QVERIFY(runrecord::removeCore(core.pid()));
    // An empty server clears the entry. With the core removed as well nothing is left to record,
    // and the file itself goes.
    QVERIFY(runrecord::setSystemProxy({}));
    QVERIFY(!QFileInfo::exists(runrecord::path()));

    // The same state is switched off in the first row of the proxy test. Without a record it has
    // to stay on, and nothing may be logged.
    writeProxyState(1, QStringLiteral("127.0.0.1:10809"));
    StateFileSystemProxy proxy;
    tst::LogCapture log;
    tst::await(startuprecovery::recoverEarlierRun(proxy));
    QVERIFY(tst::alive(core.pid()));
    QCOMPARE(StateFileSystemProxy::read(proxy.filePath())->proxyEnable, 1);
    QVERIFY(log.lines().filter(QStringLiteral("[Recovery]")).isEmpty());
}

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(TestStartupRecovery)
#include "tst_startup_recovery.moc"
