#include "platform/linux/linux_single_instance.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

// The Linux stand-in of the single-instance guard between real processes: this test program
// starts copies of itself as the other instance (see main below).
class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void secondStartHandsOverOnceAndExitsZero();
    void killedFirstInstanceDoesNotBlockTheNextStart();
    void busyFirstInstanceIsTriedAgainThenGivenUp();
    void onlyTheShowLineIsActedOn();
    void filesAreTheUsersOwn();

private:
    LinuxSingleInstance::Options options() const
    {
        return {runtime_->path(), 50, std::chrono::milliseconds(100), std::chrono::milliseconds(3000)};
    }
    QProcess* startPeer(const QString& mode);
    static QString run(QProcess* p);
    // Waits until the peer has printed the word.
    static bool saysSoon(QProcess* p, const QByteArray& word)
    {
        QByteArray said;
        return QTest::qWaitFor([&] { return (said += p->readAllStandardOutput()).contains(word); }, 10000);
    }

    std::unique_ptr<QTemporaryDir> runtime_;
    QList<QProcess*> peers_;
};

void TestSingleInstance::init()
{
    runtime_ = std::make_unique<QTemporaryDir>();
    QFile::setPermissions(runtime_->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestSingleInstance::cleanup()
{
    for (QProcess* p : peers_) {
        if (p->state() != QProcess::NotRunning) {
            p->kill();
            p->waitForFinished(10000);
        }
        delete p;
    }
    peers_.clear();
    runtime_.reset();
}

QProcess* TestSingleInstance::startPeer(const QString& mode)
{
    auto* p = new QProcess;
    peers_ << p;
    p->start(QCoreApplication::applicationFilePath(), {mode, runtime_->path()});
    if (!p->waitForStarted(10000))
        qFatal("cannot start the peer");
    return p;
}

// Waits for the peer's end while this process keeps serving its own events.
QString TestSingleInstance::run(QProcess* p)
{
    (void)QTest::qWaitFor([p] { return p->state() == QProcess::NotRunning; }, 30000);
    if (p->state() != QProcess::NotRunning)
        return QStringLiteral("still running");
    return QString::fromUtf8(p->readAllStandardOutput()).trimmed();
}

void TestSingleInstance::secondStartHandsOverOnceAndExitsZero()
{
    LinuxSingleInstance first(options());
    QCOMPARE(first.acquire(), SingleInstance::Role::first);
    int shows = 0;
    first.serve(nullptr, [&] { ++shows; });

    QProcess* second = startPeer("--second");
    QCOMPARE(run(second), QStringLiteral("role=second tries=1 delivered=1"));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QCOMPARE(shows, 1);
}

void TestSingleInstance::killedFirstInstanceDoesNotBlockTheNextStart()
{
    QProcess* holder = startPeer("--serve");
    QVERIFY(saysSoon(holder, "serving"));
    QVERIFY(QFileInfo::exists(runtime_->filePath(SingleInstance::messageWindowName)));
    ::kill(pid_t(holder->processId()), SIGKILL);
    QTRY_VERIFY_WITH_TIMEOUT(holder->state() == QProcess::NotRunning, 10000);

    // Lock file and socket file are still there; neither blocks.
    QVERIFY(QFileInfo::exists(runtime_->filePath(QString(SingleInstance::mutexName) + ".lock")));
    QVERIFY(QFileInfo::exists(runtime_->filePath(SingleInstance::messageWindowName)));
    LinuxSingleInstance next(options());
    QCOMPARE(next.acquire(), SingleInstance::Role::first);
    int shows = 0;
    next.serve(nullptr, [&] { ++shows; });
    QCOMPARE(run(startPeer("--second")), QStringLiteral("role=second tries=1 delivered=1"));
    QCOMPARE(shows, 1);
}

void TestSingleInstance::busyFirstInstanceIsTriedAgainThenGivenUp()
{
    // A first instance that holds the lock but never answers (still starting, or hung).
    QProcess* holder = startPeer("--hold");
    QVERIFY(saysSoon(holder, "holding"));
    LinuxSingleInstance second({runtime_->path(), 3, std::chrono::milliseconds(10), std::chrono::milliseconds(50)});
    QCOMPARE(second.acquire(), SingleInstance::Role::second);
    QCOMPARE(second.triesMade(), 3);
    QVERIFY(!second.delivered());
}

void TestSingleInstance::onlyTheShowLineIsActedOn()
{
    LinuxSingleInstance first(options());
    QCOMPARE(first.acquire(), SingleInstance::Role::first);
    int shows = 0;
    first.serve(nullptr, [&] { ++shows; });

    for (const QByteArray& request :
        {QByteArray("show\n"), QByteArray(SingleInstance::showMessageName) + "x\n", QByteArray(4096, 'a')}) {
        QLocalSocket socket;
        socket.connectToServer(first.socketPath());
        QVERIFY(socket.waitForConnected(5000));
        socket.write(request);
        socket.flush();
        QTRY_VERIFY_WITH_TIMEOUT(socket.state() == QLocalSocket::UnconnectedState, 10000);
        QVERIFY(!socket.readAll().contains("ok"));
    }
    QCOMPARE(shows, 0);
}

void TestSingleInstance::filesAreTheUsersOwn()
{
    LinuxSingleInstance first(options());
    QCOMPARE(first.acquire(), SingleInstance::Role::first);
    QCOMPARE(QFileInfo(first.lockPath()).absolutePath(), runtime_->path());
    QCOMPARE(QFileInfo(first.socketPath()).fileName(), QString(SingleInstance::messageWindowName));
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    QCOMPARE(QFile::permissions(first.lockPath()) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    QCOMPARE(QFile::permissions(first.socketPath()) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
}

// The peer modes: "--second <folder>" acts as a second start and prints what happened;
// "--hold <folder>" takes the lock and never answers; "--serve <folder>" takes the lock and serves.
int main(int argc, char** argv)
{
    if (argc == 3 && argv[1][0] == '-') {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        LinuxSingleInstance instance({folder, 50, std::chrono::milliseconds(100), std::chrono::milliseconds(3000)});
        if (std::strcmp(argv[1], "--second") == 0) {
            const auto role = instance.acquire();
            std::printf("role=%s tries=%d delivered=%d\n", role == SingleInstance::Role::second ? "second" : "first",
                instance.triesMade(), instance.delivered() ? 1 : 0);
            return 0;
        }
        if (instance.acquire() != SingleInstance::Role::first)
            return 2;
        if (std::strcmp(argv[1], "--hold") == 0) {
            std::printf("holding\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
        QCoreApplication app(argc, argv);
        instance.serve(nullptr, [] {});
        std::printf("serving\n");
        std::fflush(stdout);
        return app.exec();
    }
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_single_instance.moc"
