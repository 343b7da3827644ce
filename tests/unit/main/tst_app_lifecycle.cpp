/*
 * Drives AppLifecycle::quitApp(), the close-button listener and the activity listener against
 * fakes, and compares the trace they leave. init() gives each test new fakes that write into one
 * shared journal_, and parts() wires them into an AppLifecycle::Parts, which a test may alter
 * before building the lifecycle from it. Control then runs from quitApp() or a simulated window
 * event through the disconnect callback, the process table, the tray and the window to a recorded
 * exit code. WindowActivity is a process-wide object, so its state carries over between tests
 * unless it is set again.
 */
#include "core/async.h"
#include "main/activity_listener.h"
#include "main/app_close_listener.h"
#include "main/app_lifecycle.h"
#include "main/tray_service.h"
#include "main/window_activity.h"
#include "platform/folders.h"
#include "platform/linux/proc_process_table.h"
#include "platform/state_file_system_proxy.h"
#include "support/fake_tray_backend.h"
#include "support/fake_window_manager.h"
#include "support/gate.h"
#include "support/recording_process_table.h"
#include "support/test_helpers.h"

#include <QCoroSignal>
#include <QDir>
#include <QProcess>
#include <QTest>

#include <memory>

class TestAppLifecycle : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void quitRunsEveryStepInOrderAndExitsZero();
    void quitRunsOnceWhenTrayAndCloseOverlap();
    void hangingDisconnectIsGivenUpAfterItsLimit();
    void incompleteDisconnectReleasesTheSystem_data();
    void incompleteDisconnectReleasesTheSystem();
    void failingCoreCleanUpIsPrintedAndQuitGoesOn();
    void quitEndsOnlyOurCores();
    void closeButton_data();
    void closeButton();
    void activityFollowsTheWindow();

private:
    // Returns a new Parts value on each call, but its pointers refer to the fakes that init()
    // made, so a lifecycle built from it must not be used after cleanup().
    AppLifecycle::Parts parts();

    std::unique_ptr<tst::TempFolders> folders_;
    std::unique_ptr<tst::FakeWindowManager> window_;
    std::unique_ptr<tst::FakeTrayBackend> trayBackend_;
    std::unique_ptr<TrayService> tray_;
    std::unique_ptr<tst::RecordingProcessTable> processes_;
    // One list for all the fakes, so the order of calls across different objects can be compared
    // as a single sequence.
    QStringList journal_;
    QList<int> exits_;
    // Kept as a member because a lambda coroutine reads its captures from the lambda object: that
    // object must still exist while a suspended disconnect is waiting.
    std::function<QCoro::Task<bool>()> disconnect_;
};

void TestAppLifecycle::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    window_ = std::make_unique<tst::FakeWindowManager>();
    trayBackend_ = std::make_unique<tst::FakeTrayBackend>();
    tray_ = std::make_unique<TrayService>(*trayBackend_);
    processes_ = std::make_unique<tst::RecordingProcessTable>();
    journal_.clear();
    exits_.clear();
    window_->setJournal(&journal_);
    trayBackend_->setJournal(&journal_);
    processes_->setJournal(&journal_);
    disconnect_ = [this]() -> QCoro::Task<bool> {
        journal_ << "disconnect";
        co_return true;
    };
    // The activity flag outlives the test object's fakes; an earlier test that hid or minimised
    // the window would otherwise leave it false here.
    WindowActivity::instance().setActive(true);
}

// The tray service goes before the backend it was built on. The folders go last, after the objects
// that may use them.
void TestAppLifecycle::cleanup()
{
    tray_.reset();
    trayBackend_.reset();
    window_.reset();
    processes_.reset();
    folders_.reset();
}

AppLifecycle::Parts TestAppLifecycle::parts()
{
    AppLifecycle::Parts p;
    p.windowManager = window_.get();
    p.tray = tray_.get();
    p.processTable = processes_.get();
    // Looks up disconnect_ when the quit calls it, not when parts() runs, so a test can replace
    // the member before or after taking the parts.
    p.disconnect = [this] { return disconnect_(); };
    p.coreFolders = [] { return QStringList {"/opt/quorvi", "/home/u/support"}; };
    // Stands in for ending the process, so quitApp() returns to the test. The code goes to
    // journal_ for its place in the order and to exits_ for checks of how often and with what
    // value.
    p.exitProcess = [this](int code) {
        journal_ << QStringLiteral("exit(%1)").arg(code);
        exits_ << code;
    };
    return p;
}

void TestAppLifecycle::quitRunsEveryStepInOrderAndExitsZero()
{
    tst::LogCapture log;
    AppLifecycle lifecycle(parts());
    tst::await(lifecycle.quitApp());
    QVERIFY(lifecycle.quitting());
    // The exact list pins the order as well as the steps: the connection ends before the cores are
    // killed, and the tray icon goes before close prevention is lifted. A step added to the quit
    // that writes to the journal must be added here too.
    QCOMPARE(journal_,
        QStringList({
            "disconnect",
            "processes.killUnderFolders xray,sing-box in /opt/quorvi|/home/u/support",
            "processes.killImage sing-box.exe",
            "tray.destroy",
            "window.setPreventClose(false)",
            "exit(0)",
        }));
    QCOMPARE(log.lines().first(), QStringLiteral("[AppQuit] quitting..."));
}

void TestAppLifecycle::quitRunsOnceWhenTrayAndCloseOverlap()
{
    // Holds the first quit inside its disconnect step until open() is called, which gives the
    // overlapping requests a fixed moment to arrive.
    tst::Gate gate;
    disconnect_ = [&]() -> QCoro::Task<bool> {
        journal_ << "disconnect";
        co_await qCoro(&gate, &tst::Gate::opened);
        co_return true;
    };
    AppLifecycle lifecycle(parts());
    AppCloseListener close(lifecycle, *window_);
    tst::await(window_->setPreventClose(true));
    window_->addListener(&close);

    // Deliberately not awaited. A QCoro task starts running at the call, so the quit has already
    // reached the closed gate when the next line runs.
    auto fromTray = lifecycle.quitApp();
    // The close button while the quit runs: nothing happens.
    tst::await(close.handleClose());
    // Awaited while the gate is still shut, so a repeated quitApp() has to return without waiting
    // for the first one; if it waited, this line could not finish.
    tst::await(lifecycle.quitApp());
    gate.open();
    tst::await(std::move(fromTray));
    // Three requests, one exit and one disconnect. The missing hide shows that the close button
    // did not fall back to hiding the window either.
    QCOMPARE(exits_, QList<int>({0}));
    QCOMPARE(journal_.count("disconnect"), 1);
    QVERIFY(!journal_.contains("window.hide"));
}

void TestAppLifecycle::hangingDisconnectIsGivenUpAfterItsLimit()
{
    tst::LogCapture log;
    // Nothing opens this gate, so the disconnect can end only by being given up.
    tst::Gate never;
    disconnect_ = [&]() -> QCoro::Task<bool> {
        co_await qCoro(&never, &tst::Gate::opened);
        co_return true;
    };
    AppLifecycle::Parts p = parts();
    // Short enough to keep the test quick; the disconnect would otherwise wait for the limit that
    // Parts starts with.
    p.disconnectLimit = std::chrono::milliseconds(20);
    AppLifecycle lifecycle(p);
    tst::await(lifecycle.quitApp());
    QVERIFY(log.contains("[AppQuit] disconnect error: TimeoutException: "));
    // Giving up on the disconnect is not a failed quit: the later steps run and the code is still
    // 0.
    QCOMPARE(exits_, QList<int>({0}));
    QVERIFY(trayBackend_->removed());
}

// Only a disconnect that returns true counts as complete. False, an exception and a timeout lead
// to the same result: the proxy is switched off and the stop flag is written.
void TestAppLifecycle::incompleteDisconnectReleasesTheSystem_data()
{
    QTest::addColumn<QString>("disconnect");
    QTest::addColumn<bool>("released");
    QTest::newRow("gives true") << "true" << false;
    QTest::newRow("gives false") << "false" << true;
    QTest::newRow("throws") << "throw" << true;
    QTest::newRow("hangs past its limit") << "hang" << true;
}

void TestAppLifecycle::incompleteDisconnectReleasesTheSystem()
{
    QFETCH(QString, disconnect);
    QFETCH(bool, released);
    tst::Gate never;
    // One coroutine plays all four rows. "hang" stays at the gate until the 50 ms limit, "throw"
    // leaves by exception, and the last line turns "true" into true and "false" into false.
    disconnect_ = [&]() -> QCoro::Task<bool> {
        journal_ << "disconnect";
        if (disconnect == u"hang")
            co_await qCoro(&never, &tst::Gate::opened);
        if (disconnect == u"throw")
            throw PlainException(QStringLiteral("stuck"));
        co_return disconnect == u"true";
    };
    // The proxy as a still-running core left it: on, at its port.
    StateFileSystemProxy proxy(folders_->appSupport());
    // Gives proxyEnable a known starting value of 1, so a 0 after the quit can come only from the
    // release.
    tst::await(proxy.setProxy(true, 10809));
    const QString flag = QDir(folders_->appSupport()).filePath("config.stop");
    AppLifecycle::Parts p = parts();
    p.systemProxy = &proxy;
    p.stopFlagPath = [flag] { return flag; };
    p.disconnectLimit = std::chrono::milliseconds(50);
    AppLifecycle lifecycle(p);
    tst::await(lifecycle.quitApp());

    // Reads the proxy's file rather than asking the object, so the check covers what was really
    // stored. In the "gives true" row the value stays 1, since the quit leaves the proxy to the
    // completed disconnect.
    QCOMPARE(StateFileSystemProxy::read(proxy.filePath())->proxyEnable, released ? 0 : 1);
    QCOMPARE(QFileInfo::exists(flag), released);
    QCOMPARE(exits_, QList<int>({0}));
}

void TestAppLifecycle::failingCoreCleanUpIsPrintedAndQuitGoesOn()
{
    tst::LogCapture log;
    // Makes two separate steps fail in one quit. The kill by folder runs before the
    // close-prevention change, which fixes the order of the two error lines expected below.
    processes_->failKillUnderFolders(true);
    window_->failPreventClose(true);
    AppLifecycle lifecycle(parts());
    tst::await(lifecycle.quitApp());
    // The sing-box step, the icon and the exit still follow; a refused close-prevention change
    // stops nothing, and is logged like the rest.
    QCOMPARE(log.lines(),
        QStringList({"[AppQuit] quitting...",
            "[AppQuit] kill cores failed: powershell: The system cannot find the file specified.",
            "[AppQuit] Exception: window manager refused"}));
    QVERIFY(journal_.contains("processes.killImage sing-box.exe"));
    QVERIFY(trayBackend_->removed());
    QCOMPARE(exits_, QList<int>({0}));
}

// Tells the two kill rules apart with running programs. Xray ends only inside the core folders, so
// other/xray survives, and QuorviCloud-beta/xray survives because a shared name prefix is not the
// same folder. Sing-box also ends by its image name, so other/sing-box ends although its folder is
// not listed.
void TestAppLifecycle::quitEndsOnlyOurCores()
{
    // Real processes (copies of sleep) in the program folder, the support folder, a sibling of the
    // program folder with the same prefix and an unrelated folder.
    QTemporaryDir root;
    // Copies the binary instead of linking to it, so that the running process reports the chosen
    // path and file name as its executable; the kill rules match on these.
    auto place = [&](const QString& rel) {
        const QString path = root.filePath(rel);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::copy("/bin/sleep", path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        // Owned by the test object, so the process handle stays valid after the lambda returns.
        auto* p = new QProcess(this);
        // Sleeps for 600 seconds, far beyond the waits below, so a process that stops during the
        // test was ended by the quit and did not run out.
        p->start(path, {"600"});
        p->waitForStarted(10000);
        return p;
    };
    QProcess* ourXray = place("QuorviCloud/bin/xray");
    QProcess* supportSingbox = place("support/bin/sing-box");
    QProcess* siblingXray = place("QuorviCloud-beta/xray");
    QProcess* otherXray = place("other/xray");
    QProcess* otherSingbox = place("other/sing-box");

    // The system reports executables by their resolved path, so a temporary folder reached through
    // a symbolic link would not match without canonicalFilePath(). The final slash keeps out
    // sibling folders that merely begin with the same name.
    const QString prefix = QFileInfo(root.path()).canonicalFilePath() + '/';
    // The predicate narrows the table to programs under the temporary folder. Without it, the kill
    // by image name could reach a sing-box that the machine's user is running.
    ProcProcessTable table([prefix](const ProcProcessTable::Entry& e) { return e.executable.startsWith(prefix); });
    AppLifecycle::Parts p = parts();
    p.processTable = &table;
    p.coreFolders = [&] { return QStringList {root.filePath("QuorviCloud"), root.filePath("support")}; };
    AppLifecycle lifecycle(p);
    tst::await(lifecycle.quitApp());

    // QProcess learns that a child has ended through the event loop, which these waits keep
    // running.
    for (QProcess* ended : {ourXray, supportSingbox, otherSingbox})
        QTRY_VERIFY_WITH_TIMEOUT(ended->state() == QProcess::NotRunning, 10000);
    QCOMPARE(siblingXray->state(), QProcess::Running);
    QCOMPARE(otherXray->state(), QProcess::Running);
    QCOMPARE(exits_, QList<int>({0}));
    // The survivors are ended and waited for here, before root goes out of scope and removes their
    // files.
    for (QProcess* alive : {siblingXray, otherXray}) {
        alive->kill();
        alive->waitForFinished(10000);
    }
}

// The first row expects hidden to be false although it quits: the exit is only recorded and the
// quit path does not hide the window. An empty line means that nothing may be logged.
void TestAppLifecycle::closeButton_data()
{
    QTest::addColumn<bool>("trayReady");
    QTest::addColumn<bool>("quitting");
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("quits");

    QTest::newRow("before the tray is ready: quits")
        << false << false << "[AppCloseListener] X pressed before tray ready -> quit" << false << true;
    QTest::newRow("tray ready: hides") << true << false << "[AppCloseListener] X pressed -> hide to tray" << true
                                       << false;
    QTest::newRow("while quitting: nothing") << true << true << "" << false << false;
}

void TestAppLifecycle::closeButton()
{
    QFETCH(bool, trayReady);
    QFETCH(bool, quitting);
    QFETCH(QString, line);
    QFETCH(bool, hidden);
    QFETCH(bool, quits);
    AppLifecycle lifecycle(parts());
    if (trayReady)
        lifecycle.setTrayReady();
    if (quitting)
        tst::await(lifecycle.quitApp());
    // The "while quitting" row has already produced one exit above. Clearing it leaves only what
    // the button press causes.
    exits_.clear();
    journal_.clear();
    tst::await(window_->show());

    // Starts after the preparatory quit, whose "quitting..." line would otherwise break the row
    // that expects an empty log.
    tst::LogCapture log;
    AppCloseListener close(lifecycle, *window_);
    // Set after the preparatory quit, because a quit turns close prevention off.
    tst::await(window_->setPreventClose(true));
    window_->addListener(&close);
    window_->pressCloseButton();
    // Waits only in the row that quits; for the others the condition is true at once.
    QTRY_VERIFY_WITH_TIMEOUT(!quits || !exits_.isEmpty(), 5000);

    if (line.isEmpty())
        QVERIFY(log.lines().isEmpty());
    else
        QCOMPARE(log.lines().first(), line);
    QCOMPARE(!window_->isVisible(), hidden);
    QCOMPARE(WindowActivity::instance().active(), !hidden);
    QCOMPARE(exits_, quits ? QList<int>({0}) : QList<int>());
    // The listener is a local, while the window lives until cleanup(), so it has to be
    // unregistered before it goes out of scope.
    window_->removeListener(&close);
}

// Minimising clears the activity flag, and restoring or gaining focus sets it. Losing focus leaves
// it set, because an unfocused window can still be in view. The focus callback hears of focus and
// blur, not of minimise and restore.
void TestAppLifecycle::activityFollowsTheWindow()
{
    QList<bool> focused;
    ActivityListener activity([&](bool f) { focused << f; });
    window_->addListener(&activity);
    QList<bool> changes;
    connect(&WindowActivity::instance(), &WindowActivity::activeChanged, this, [&](bool a) { changes << a; });

    window_->raiseMinimize();
    QVERIFY(!WindowActivity::instance().active());
    window_->raiseRestore();
    QVERIFY(WindowActivity::instance().active());
    // No restore event this time: focus alone has to bring activity back after a minimise.
    window_->raiseMinimize();
    window_->raiseFocus();
    QVERIFY(WindowActivity::instance().active());
    window_->raiseBlur();
    QVERIFY(WindowActivity::instance().active());
    window_->raiseFocus();

    // One entry for each of focus, blur and focus. The four changes below come from minimise,
    // restore, minimise and the first focus; the last focus finds the flag already true and adds
    // none.
    QCOMPARE(focused, QList<bool>({true, false, true}));
    // Listeners hear of changes only.
    QCOMPARE(changes, QList<bool>({false, true, false, true}));
    window_->removeListener(&activity);
    // The singleton and this test object both outlive the function, so the connection would stay
    // and write into the local list after it is gone.
    WindowActivity::instance().disconnect(this);
}

QTEST_MAIN(TestAppLifecycle)
#include "tst_app_lifecycle.moc"
