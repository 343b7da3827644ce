#include "platform/single_instance.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// QuorviCloud itself, run as the user would start it, with a stand-in app library.
class TestHostProcess : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void unusableAppLibraryExitsWithOneLine_data();
    void unusableAppLibraryExitsWithOneLine();
    void argumentsReachTheEntry_data();
    void argumentsReachTheEntry();
    void singleInstanceEndToEnd();
    void unansweredHandOverIsSaid();
    void failedStartUpStepEndsWithOne_data();
    void failedStartUpStepEndsWithOne();

private:
    // A program folder with QuorviCloud and, unless stub is empty, data/libapp.so from that stub.
    QString install(const QString& stub);
    QProcess* start(const QString& program, const QList<QByteArray>& args = {}, bool quitAtOnce = false,
        const QStringList& extraEnv = {});
    static bool finish(QProcess* p) { return p->state() == QProcess::NotRunning || p->waitForFinished(60000); }
    static QStringList lines(const QByteArray& bytes);

    std::unique_ptr<QTemporaryDir> root_;
    QList<QProcess*> processes_;
};

void TestHostProcess::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    for (const char* dir : {"run", "home", "data", "config"})
        QDir(root_->path()).mkpath(dir);
    QFile::setPermissions(root_->filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestHostProcess::cleanup()
{
    for (QProcess* p : processes_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
        delete p;
    }
    processes_.clear();
    root_.reset();
}

QString TestHostProcess::install(const QString& stub)
{
    static int n = 0;
    const QString folder = root_->filePath(QStringLiteral("program%1").arg(++n));
    QDir().mkpath(folder);
    const QString program = folder + "/QuorviCloud";
    QFile::copy(QStringLiteral(QUORVI_HOST_EXECUTABLE), program);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!stub.isEmpty()) {
        QDir().mkpath(folder + "/data");
        QFile::copy(QStringLiteral(QUORVI_HOST_STUBS_DIR) + "/" + stub + "/data/libapp.so", folder + "/data/libapp.so");
    }
    return program;
}

QProcess* TestHostProcess::start(
    const QString& program, const QList<QByteArray>& args, bool quitAtOnce, const QStringList& extraEnv)
{
    auto* p = new QProcess;
    processes_ << p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "qt.*=false");
    env.insert("XDG_RUNTIME_DIR", root_->filePath("run"));
    env.insert("HOME", root_->filePath("home"));
    env.insert("XDG_DATA_HOME", root_->filePath("data"));
    env.insert("XDG_CONFIG_HOME", root_->filePath("config"));
    env.remove("APPDATA");
    if (quitAtOnce)
        env.insert("QV_STUB_QUIT", "1");
    for (const QString& name : extraEnv)
        env.insert(name, "1");
    p->setProcessEnvironment(env);
    // Through the shell so that the bytes of each argument arrive as they are (QProcess would
    // pass text): every byte is written as a printf octal escape.
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray& a : args) {
        QString escaped;
        for (const char c : a)
            escaped += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QLatin1Char('0'));
        script += QStringLiteral(" \"$(printf '%1')\"").arg(escaped);
    }
    p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program});
    if (!p->waitForStarted(10000))
        qFatal("cannot start %s", qPrintable(program));
    return p;
}

QStringList TestHostProcess::lines(const QByteArray& bytes)
{
    QStringList out = QString::fromUtf8(bytes).split('\n', Qt::SkipEmptyParts);
    return out;
}

void TestHostProcess::unusableAppLibraryExitsWithOneLine_data()
{
    QTest::addColumn<QString>("stub");
    QTest::addColumn<QString>("line");
    QTest::newRow("no app library") << ""
                                    << "[Host] cannot load the app library: ";
    QTest::newRow("no entry in it") << "stub_no_entry"
                                    << "[Host] the app library has no entry quorvi_app_main: ";
}

void TestHostProcess::unusableAppLibraryExitsWithOneLine()
{
    QFETCH(QString, stub);
    QFETCH(QString, line);
    QProcess* p = start(install(stub));
    QVERIFY(finish(p));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);
    const QStringList err = lines(p->readAllStandardError());
    QCOMPARE(err.size(), 1);
    QVERIFY2(err.first().startsWith(line), qPrintable(err.first()));
}

void TestHostProcess::argumentsReachTheEntry_data()
{
    QTest::addColumn<QList<QByteArray>>("args");
    QTest::addColumn<QString>("seen");
    QTest::newRow("none") << QList<QByteArray> {} << "args= ";
    QTest::newRow("a, then b c as one") << QList<QByteArray> {"a", "b c"} << "args=[a][b c] ";
    QTest::newRow("not UTF-8 becomes empty")
        << QList<QByteArray> {"x", QByteArray("\xff"), "曜禾"} << "args=[x][][曜禾] ";
}

void TestHostProcess::argumentsReachTheEntry()
{
    QFETCH(QList<QByteArray>, args);
    QFETCH(QString, seen);
    QProcess* p = start(install("stub_app"), args, true);
    QVERIFY(finish(p));
    QCOMPARE(p->exitCode(), 0);
    const QString err = QString::fromUtf8(p->readAllStandardError());
    QVERIFY2(err.contains("[StubApp] started " + seen + "facilities=7"), qPrintable(err));
}

void TestHostProcess::singleInstanceEndToEnd()
{
    const QString program = install("stub_app");
    QByteArray firstErr;
    QProcess* first = start(program);
    QVERIFY(QTest::qWaitFor(
        [&] { return (firstErr += first->readAllStandardError()).contains("[StubApp] started"); }, 30000));

    // The second start hands over and ends with 0 without starting the app.
    QProcess* second = start(program);
    QVERIFY(finish(second));
    QCOMPARE(second->exitCode(), 0);
    const QStringList secondErr = lines(second->readAllStandardError());
    QVERIFY(secondErr.filter("[StubApp]").isEmpty());
    QCOMPARE(secondErr.filter("[Host]"),
        QStringList {"[Host] already running: handed over to the running instance, which shows its window"});
    QVERIFY(QTest::qWaitFor(
        [&] { return (firstErr += first->readAllStandardError()).contains("[Host] show requested"); }, 30000));
    QCOMPARE(lines(firstErr).filter("show requested").size(), 1);

    // A killed first instance leaves its lock and socket files behind; the next start is first.
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(finish(first));
    QVERIFY(QFile::exists(root_->filePath("run/") + SingleInstance::messageWindowName));
    QByteArray thirdErr;
    QProcess* third = start(program);
    QVERIFY(QTest::qWaitFor(
        [&] { return (thirdErr += third->readAllStandardError()).contains("[StubApp] started"); }, 30000));
    QProcess* fourth = start(program);
    QVERIFY(finish(fourth));
    QCOMPARE(fourth->exitCode(), 0);
    QVERIFY(QTest::qWaitFor(
        [&] { return (thirdErr += third->readAllStandardError()).contains("[Host] show requested"); }, 30000));
    QCOMPARE(third->state(), QProcess::Running);
}

void TestHostProcess::unansweredHandOverIsSaid()
{
    // An instance that holds the lock but never answers (here: this test holding it).
    const QString lock = root_->filePath("run/") + SingleInstance::mutexName + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    QProcess* second = start(install("stub_app"));
    QVERIFY(finish(second));
    ::close(fd);
    QCOMPARE(second->exitCode(), 0);
    const QStringList err = lines(second->readAllStandardError());
    QCOMPARE(err.filter("[Host]"),
        QStringList {"[Host] already running, but the running instance did not answer; nothing was shown"});
    QVERIFY(err.filter("[StubApp]").isEmpty());
}

void TestHostProcess::failedStartUpStepEndsWithOne_data()
{
    QTest::addColumn<bool>("inLoop");
    QTest::newRow("before the event loop runs") << false;
    QTest::newRow("once the event loop runs") << true;
}

void TestHostProcess::failedStartUpStepEndsWithOne()
{
    QFETCH(bool, inLoop);
    const QString program = install("stub_failing_start");
    const QStringList env = inLoop ? QStringList {"QV_FAIL_IN_LOOP"} : QStringList {};
    QProcess* p = start(program, {}, false, env);
    // A process that stays after the failure never finishes here.
    QVERIFY(finish(p));
    QCOMPARE(p->exitStatus(), QProcess::NormalExit);
    QCOMPARE(p->exitCode(), 1);
    const QStringList err = lines(p->readAllStandardError());
    QCOMPARE(err.filter("[FailingStart]"), QStringList {QStringLiteral("[FailingStart] loop running=%1").arg(inLoop)});
    QCOMPARE(err.filter("[Main] start-up failed"),
        QStringList {"[Main] start-up failed: Exception: stored TUN flag unreadable"});

    // The single-instance lock is free again: the next start is the first instance and fails the
    // same way instead of handing over.
    const QString lock = root_->filePath("run/") + SingleInstance::mutexName + QStringLiteral(".lock");
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    ::close(fd);
    QProcess* again = start(program, {}, false, env);
    QVERIFY(finish(again));
    QCOMPARE(again->exitCode(), 1);
    QVERIFY(lines(again->readAllStandardError()).filter("[Host] already running").isEmpty());
}

QTEST_MAIN(TestHostProcess)
#include "tst_host_process.moc"
