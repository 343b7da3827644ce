// The POSIX supervisor for real: /bin/sh runs the generated script, which keeps a stand-in core
// script running and follows the flag files. The core is not named sing-box, so that nothing that
// looks for that name on this machine meets it.
#include "platform/elevated_supervisor.h"
#include "support/proc_processes.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

class TestPosixSupervisor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void startsRestartsReloadsAndStops();
    void endsOldCoresOfTheSameFileOnly();

private:
    struct Record {
        QString kind;
        qint64 pid = 0;
        qint64 ms = 0;
    };
    QList<Record> records() const;
    int starts() const;
    QString path(const QString& name) const { return QDir(folder_).filePath(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    QString folder_;
    QString script_;
};

namespace {
// Writes one line per start and per exit of its own; exits by itself when "core-exit" appears.
const char* standInCore = R"sh(#!/bin/sh
dir=$(dirname -- "$3")
echo "start $$ $(date +%s%3N)" >> "$dir/core-record.txt"
while :; do
    if [ -e "$dir/core-exit" ]; then
        rm -f -- "$dir/core-exit"
        echo "exit $$ $(date +%s%3N)" >> "$dir/core-record.txt"
        exit 3
    fi
    sleep 0.05
done
)sh";

// The waits of this test, longer than tst::waitFor's default.
constexpr int limitMs = 15000;
} // namespace

void TestPosixSupervisor::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    // Quotes, blanks and an expansion in the folder name: the script must take it literally.
    folder_ = dir_->filePath(QStringLiteral("o'n $(touch x) `id` 曜禾"));
    QVERIFY(QDir().mkpath(folder_ + QStringLiteral("/bin")));
    const QString core = path(QStringLiteral("bin/tun-core"));
    QVERIFY(tst::writeFile(core, standInCore));
    QFile::setPermissions(core, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(tst::writeFile(path(QStringLiteral("singbox-config.json")), "{}"));

    QProcessRunner runner;
    PosixSupervisor posix(runner, /*asRoot*/ true);
    script_ = path(posix.scriptFileName());
    QVERIFY(tst::writeFile(script_,
        posix.script(
            {core, path(QStringLiteral("singbox-config.json")), path(QStringLiteral("singbox-output.log")), folder_})));
}

void TestPosixSupervisor::cleanup()
{
    // Whatever the outcome, nothing of this test keeps running.
    tst::writeFile(path(QStringLiteral("config.stop")), {});
    for (qint64 pid : tst::processesWithArgument(script_))
        ::kill(pid_t(pid), SIGKILL);
    for (const Record& r : records())
        if (r.kind == QStringLiteral("start"))
            ::kill(pid_t(r.pid), SIGKILL);
    dir_.reset();
}

QList<TestPosixSupervisor::Record> TestPosixSupervisor::records() const
{
    QList<Record> out;
    for (const QByteArray& line : tst::readFile(path(QStringLiteral("core-record.txt"))).split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3)
            out << Record {QString::fromLatin1(parts[0]), parts[1].toLongLong(), parts[2].toLongLong()};
    }
    return out;
}

int TestPosixSupervisor::starts() const
{
    int n = 0;
    for (const Record& r : records())
        n += r.kind == QStringLiteral("start");
    return n;
}

void TestPosixSupervisor::startsRestartsReloadsAndStops()
{
    QProcessRunner runner;
    PosixSupervisor posix(runner, true);

    // The start returns at once with the supervisor left running in the background.
    const ProcessResult result = tst::await(posix.startElevated(script_));
    QVERIFY2(result.succeeded(), qPrintable(result.standardError + result.errorText));
    QVERIFY(tst::waitFor([&] { return starts() == 1; }, limitMs));
    QVERIFY(!tst::processesWithArgument(script_).isEmpty());
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("x")))); // the folder name was not run

    // A core that exits by itself is started again, not before 2 s.
    QVERIFY(tst::writeFile(path(QStringLiteral("core-exit")), {}));
    QVERIFY(tst::waitFor([&] { return starts() == 2; }, limitMs));
    const QList<Record> afterRestart = records();
    QCOMPARE(afterRestart[1].kind, QStringLiteral("exit"));
    QCOMPARE(afterRestart[1].pid, afterRestart[0].pid);
    QVERIFY2(afterRestart[2].ms - afterRestart[1].ms >= 1900,
        qPrintable(QString::number(afterRestart[2].ms - afterRestart[1].ms)));

    // The reload flag ends the core and starts it again; the flag is removed.
    const qint64 second = afterRestart[2].pid;
    QVERIFY(tst::writeFile(path(QStringLiteral("config.reload")), {}));
    QVERIFY(tst::waitFor([&] { return starts() == 3; }, limitMs));
    QVERIFY(tst::waitFor([&] { return !QFileInfo::exists(path(QStringLiteral("config.reload"))); }, limitMs));
    QVERIFY(tst::waitFor([&] { return !tst::alive(second); }, limitMs));

    // The stop flag ends the core and the supervisor and is removed.
    const qint64 third = records().last().pid;
    QElapsedTimer stopping;
    stopping.start();
    QVERIFY(tst::writeFile(path(QStringLiteral("config.stop")), {}));
    QVERIFY(tst::waitFor([&] { return !QFileInfo::exists(path(QStringLiteral("config.stop"))); }, limitMs));
    QVERIFY(tst::waitFor([&] { return tst::processesWithArgument(script_).isEmpty() && !tst::alive(third); }, limitMs));
    qInfo("stopped %lld ms after the stop flag", qint64(stopping.elapsed()));
    QCOMPARE(starts(), 3);
}

void TestPosixSupervisor::endsOldCoresOfTheSameFileOnly()
{
    // A real executable as the core: an old process of that very file is ended at the start, a
    // process of the same program under another path is not.
    const QString core = path(QStringLiteral("bin/tun-core"));
    QFile::remove(core);
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), core));
    const QString other = path(QStringLiteral("tun-core"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), other));
    QProcess old, bystander;
    old.start(core, {QStringLiteral("600")});
    bystander.start(other, {QStringLiteral("600")});
    QVERIFY(old.waitForStarted() && bystander.waitForStarted());

    QProcessRunner runner;
    PosixSupervisor posix(runner, true);
    QVERIFY(tst::await(posix.startElevated(script_)).succeeded());
    // It may already have been seen to end while the start was awaited.
    QVERIFY(old.state() == QProcess::NotRunning || old.waitForFinished(10000));
    QCOMPARE(old.exitStatus(), QProcess::CrashExit);
    QVERIFY(bystander.state() == QProcess::Running);

    QVERIFY(tst::writeFile(path(QStringLiteral("config.stop")), {}));
    QVERIFY(tst::waitFor([&] { return tst::processesWithArgument(script_).isEmpty(); }, limitMs));
    bystander.kill();
    bystander.waitForFinished();
}

QTEST_GUILESS_MAIN(TestPosixSupervisor)
#include "tst_posix_supervisor.moc"
