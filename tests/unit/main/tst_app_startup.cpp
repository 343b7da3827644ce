/*
 * Runs AppStartup::run() with recorded services and a fake window, tray and process table, then
 * checks the order of the steps and what a failure does to the rest. The services, window and tray
 * backend append to one shared journal_, and exits_ collects exit codes in place of ending the
 * process. init() builds from the fakes up to AppStartup, and cleanup() takes them down from the
 * top. Tests that make a step fail or hang must set this before calling run(). The last test
 * leaves AppStartup aside and calls the real StartupServices in temporary folders.
 */
#include "l10n/locale_controller.h"
#include "main/app_lifecycle.h"
#include "main/app_startup.h"
#include "main/startup_services.h"
#include "main/tray_service.h"
#include "main/window_activity.h"
#include "platform/folders.h"
#include "routing/routing_store.h"
#include "support/fake_tray_backend.h"
#include "support/fake_window_manager.h"
#include "support/recording_process_table.h"
#include "support/test_helpers.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/motion_policy.h"

#include <QCoroSignal>
#include <QDir>
#include <QLabel>
#include <QTest>

#include <csignal>
#include <unistd.h>

#include <memory>

namespace {
// A QObject whose signal is emitted nowhere, so a coroutine that awaits it stays suspended. Being
// declared in a .cpp file, it needs the .moc include at the end.
class Never final : public QObject {
    Q_OBJECT
signals:
    void fired();
};

// Records each step in the shared journal; a step can be made to fail or to never end.
class RecordingServices final : public StartupServices {
public:
    explicit RecordingServices(QStringList& journal)
        : journal_(journal)
    {
    }

    // Must equal the name passed to step(). The two start calls and createRootView() do not go
    // through step(), so they cannot be made to fail this way.
    QString failing; // the step that throws
    bool rulesHang = false;
    QList<bool> focusCalls;

    QCoro::Task<> migrateCompanyDataDir() override { co_await step("migrateCompanyDataDir"); }
    QCoro::Task<> loadLocale() override { co_await step("loadLocale"); }
    QCoro::Task<> loadMotionPolicy() override { co_await step("loadMotionPolicy"); }
    void startCpuWatchdog() override { journal_ << "startCpuWatchdog"; }
    QCoro::Task<> migrateLegacyAppData() override { co_await step("migrateLegacyAppData"); }
    QCoro::Task<> recoverEarlierRun() override { co_await step("recoverEarlierRun"); }
    QCoro::Task<> loadTunState() override { co_await step("loadTunState"); }
    QCoro::Task<> loadRoutingStore() override { co_await step("loadRoutingStore"); }
    QCoro::Task<> ensureRuleDataBundled() override
    {
        co_await step("ensureRuleDataBundled");
        // Hangs after the step is in the journal, so a test can see that it began although it does
        // not end.
        if (rulesHang)
            co_await qCoro(&never_, &Never::fired);
    }
    void startRuleDataAutoUpdate() override { journal_ << "startRuleDataAutoUpdate"; }
    void setMotionFocused(bool focused) override { focusCalls << focused; }
    // The widget has no parent, so whoever receives it must delete it: cleanup() does so through
    // the window's content.
    QWidget* createRootView() override
    {
        journal_ << "createRootView";
        return new QLabel("root");
    }

private:
    // Writes the name before throwing, so a failing step still shows in the journal. The exception
    // is kept in the task and appears where the caller awaits it.
    QCoro::Task<> step(const char* name)
    {
        journal_ << QString::fromLatin1(name);
        if (failing == QLatin1String(name))
            throw PlainException(QStringLiteral("%1 broke").arg(QLatin1String(name)));
        co_return;
    }

    // A reference to the test's own list, which has to outlive this object.
    QStringList& journal_;
    Never never_;
};
} // namespace

class TestAppStartup : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void stepsRunInTheirFixedOrder();
    void endlessRuleDataDoesNotDelayTheWindow();
    void failingRuleDataIsPrintedOnceAndSkipsTheUpdates();
    void missingTrayIsPrintedOnceAndTheWindowStillShows();
    void windowIcon_data();
    void windowIcon();
    void windowOptions_data();
    void windowOptions();
    void unguardedFailureEndsTheProcess();
    void closeDuringStartUpQuits();
    void trayShowBringsTheWindowBack();
    void systemAskingToEndTakesTheQuitPath();
    void trayBeforeTheShellQuitsButCannotConnect();
    void realServicesRunInATemporaryHome();

private:
    void run();

    std::unique_ptr<tst::TempFolders> folders_;
    QStringList journal_;
    std::unique_ptr<RecordingServices> services_;
    std::unique_ptr<tst::FakeWindowManager> window_;
    std::unique_ptr<tst::FakeTrayBackend> trayBackend_;
    std::unique_ptr<TrayService> tray_;
    std::unique_ptr<tst::RecordingProcessTable> processes_;
    std::unique_ptr<AppLifecycle> lifecycle_;
    std::unique_ptr<AppStartup> startup_;
    QList<int> exits_;
};

// Runs before each test and each data row. The objects are built in order of dependence, since
// AppLifecycle and AppStartup are given the ones above them.
void TestAppStartup::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    folders_->locations().program = folders_->root() + "/program";
    // The icons folder is created without an icon in it, so a start finds none unless windowIcon()
    // writes one.
    QDir().mkpath(folders_->root() + "/program/data/assets/icons");
    journal_.clear();
    exits_.clear();
    services_ = std::make_unique<RecordingServices>(journal_);
    window_ = std::make_unique<tst::FakeWindowManager>();
    window_->setJournal(&journal_);
    trayBackend_ = std::make_unique<tst::FakeTrayBackend>();
    trayBackend_->setJournal(&journal_);
    tray_ = std::make_unique<TrayService>(*trayBackend_);
    processes_ = std::make_unique<tst::RecordingProcessTable>();
    AppLifecycle::Parts parts;
    parts.windowManager = window_.get();
    parts.tray = tray_.get();
    parts.processTable = processes_.get();
    parts.disconnect = []() -> QCoro::Task<bool> { co_return true; };
    // Records the code so that a normal quit (0) can be told from a failed start (1) while the
    // test process lives on.
    parts.exitProcess = [this](int code) { exits_ << code; };
    lifecycle_ = std::make_unique<AppLifecycle>(parts);
    startup_ = std::make_unique<AppStartup>(*services_, *window_, *tray_, *lifecycle_);
    WindowActivity::instance().setActive(true);
}

// Reverse order of use: AppStartup was built on the lifecycle, and the tray service on its
// backend, so each goes before what it refers to.
void TestAppStartup::cleanup()
{
    startup_.reset();
    lifecycle_.reset();
    tray_.reset();
    trayBackend_.reset();
    // The root view is deleted while the window that gives access to it still exists. For a start
    // that ended before the content was set, deleting a null pointer does nothing.
    delete window_->content();
    window_.reset();
    services_.reset();
    processes_.reset();
    // The language is process-wide and windowOptions() changes it, so it is set again here, while
    // the temporary folders still exist.
    tst::await(LocaleController::setCode(QString()));
    folders_.reset();
}

void TestAppStartup::run()
{
    tst::await(startup_->run());
}

void TestAppStartup::stepsRunInTheirFixedOrder()
{
    run();
    QVERIFY(startup_->finished());
    // The recorded steps finish without suspending, so the rule data and its updates appear
    // together here, ahead of the tray. That is not a promise that start-up waits for them;
    // endlessRuleDataDoesNotDelayTheWindow() shows that it does not. The window is also shown
    // before its root view is created.
    const QStringList expected {
        "migrateCompanyDataDir",
        "loadLocale",
        "loadMotionPolicy",
        "startCpuWatchdog",
        "migrateLegacyAppData",
        "recoverEarlierRun",
        "window.ensureInitialized",
        "window.addListener",
        "window.addListener",
        "window.setPreventClose(true)",
        "loadTunState",
        "loadRoutingStore",
        "ensureRuleDataBundled",
        "startRuleDataAutoUpdate",
        "window.ensureInitialized",
        "tray.listen",
        "tray.setIcon",
        "tray.setToolTip",
        "tray.setContextMenu",
        "window.waitUntilReadyToShow",
        "window.show",
        "window.focus",
        "createRootView",
        "window.setContent",
    };
    QCOMPARE(journal_, expected);
    QVERIFY(window_->isVisible());
    QVERIFY(tray_->initialized());
}

void TestAppStartup::endlessRuleDataDoesNotDelayTheWindow()
{
    // The rule-data step begins and stays suspended. run() must still return with the content set,
    // while the updates, which depend on the rule data, must not start.
    services_->rulesHang = true;
    run();
    QVERIFY(startup_->finished());
    QVERIFY(window_->isVisible());
    QVERIFY(journal_.contains("window.setContent"));
    QVERIFY(!journal_.contains("startRuleDataAutoUpdate"));
}

void TestAppStartup::failingRuleDataIsPrintedOnceAndSkipsTheUpdates()
{
    tst::LogCapture log;
    // A failure in this step is caught and logged where it happens, unlike the one in
    // unguardedFailureEndsTheProcess(): only the updates are dropped.
    services_->failing = "ensureRuleDataBundled";
    run();
    QCOMPARE(log.lines().filter("[Main]"), QStringList({"[Main] rules init: Exception: ensureRuleDataBundled broke"}));
    QVERIFY(!journal_.contains("startRuleDataAutoUpdate"));
    QVERIFY(window_->isVisible());
    QVERIFY(startup_->finished());
}

void TestAppStartup::missingTrayIsPrintedOnceAndTheWindowStillShows()
{
    tst::LogCapture log;
    trayBackend_->setUnavailable(true);
    run();
    // An expected condition on such desktops, said once and not as an error.
    QCOMPARE(log.lines().filter("[Main]"),
        QStringList({"[Main] no system tray on this desktop: running without a tray icon"}));
    QVERIFY(window_->isVisible());
    QVERIFY(startup_->finished());
    QVERIFY(!tray_->initialized());
    // A missing tray must not be treated as a failed start, which would record exit code 1.
    QVERIFY(exits_.isEmpty());
}

void TestAppStartup::windowIcon_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<QString>("line");

    QTest::newRow("no icon: default icon, nothing printed") << false << false << "";
    QTest::newRow("icon in the data folder") << true << false << "";
    QTest::newRow("unreadable icon") << true << true << "[Main] Error setting icon: Exception: bad icon";
}

// An icon that is absent or cannot be loaded must not stop the window from showing. The journal of
// window calls tells whether an icon was tried, and the log whether the attempt failed.
void TestAppStartup::windowIcon()
{
    QFETCH(bool, present);
    QFETCH(bool, fails);
    QFETCH(QString, line);
    const QString icon = Folders::assets() + "/icons/app_icon.ico";
    if (present)
        QVERIFY(tst::writeFile(icon, "ico"));
    // One beside the current folder is never taken.
    const QString oldCwd = QDir::currentPath();
    QDir().mkpath(folders_->root() + "/cwd/assets/icons");
    tst::writeFile(folders_->root() + "/cwd/assets/icons/app_icon.ico", "planted");
    QDir::setCurrent(folders_->root() + "/cwd");
    // Makes the call itself fail, so the "unreadable icon" row still expects setIcon to be
    // recorded with the right path.
    window_->failSetIcon(fails);

    tst::LogCapture log;
    run();
    // The current folder belongs to the whole process. It is put back before the checks, because a
    // failed check returns at once and would leave later tests inside a folder that cleanup()
    // removes.
    QDir::setCurrent(oldCwd);
    const QStringList setIcons = window_->calls().filter("setIcon");
    QCOMPARE(setIcons, present ? QStringList {"setIcon(" + icon + ")"} : QStringList());
    QCOMPARE(log.lines().filter("[Main]"), line.isEmpty() ? QStringList() : QStringList {line});
    QVERIFY(window_->isVisible());
}

void TestAppStartup::windowOptions_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("zh") << "zh"
                        << "曜禾云加速 · 溪棠专版";
    QTest::newRow("en") << "en"
                        << "Quorvi Cloud · Lumeno Edition";
}

void TestAppStartup::windowOptions()
{
    QFETCH(QString, language);
    QFETCH(QString, title);
    // Set before run(), because the title is taken in the current language while the options are
    // made.
    tst::await(LocaleController::setCode(language));
    run();
    QVERIFY(window_->options().has_value());
    const WindowOptions& o = *window_->options();
    QCOMPARE(o.size, QSize(1000, 720));
    QVERIFY(o.center);
    QCOMPARE(o.minimumSize, QSize(800, 600));
    // An invalid QSize means that no upper limit was set.
    QVERIFY(!o.maximumSize.isValid());
    QVERIFY(!o.skipTaskbar);
    // The optional must hold 0, a colour with zero alpha; an optional left empty would not compare
    // equal.
    QCOMPARE(o.backgroundArgb, std::optional<quint32>(0));
    QCOMPARE(o.title, title);
    // The options reach the window before it is first shown.
    QVERIFY(journal_.indexOf("window.waitUntilReadyToShow") < journal_.indexOf("window.show"));
}

void TestAppStartup::unguardedFailureEndsTheProcess()
{
    tst::LogCapture log;
    // Loading the routing store comes before the window is shown and its failure is not tolerated:
    // start-up stops there, so there is no window and no root view, and the exit code is 1.
    services_->failing = "loadRoutingStore";
    run();
    QCOMPARE(log.lines().filter("[Main]"), QStringList({"[Main] start-up failed: Exception: loadRoutingStore broke"}));
    QCOMPARE(exits_, QList<int>({1}));
    QVERIFY(!window_->isVisible());
    QVERIFY(!journal_.contains("createRootView"));
}

// run() has finished and the tray icon exists, yet the press still counts as "before tray ready".
// That state is separate from TrayService::initialized() and is set through
// AppLifecycle::setTrayReady(), which nothing in this test calls.
void TestAppStartup::closeDuringStartUpQuits()
{
    run();
    tst::LogCapture log;
    window_->pressCloseButton();
    QTRY_COMPARE_WITH_TIMEOUT(exits_, QList<int>({0}), 5000);
    QCOMPARE(log.lines().first(), "[AppCloseListener] X pressed before tray ready -> quit");
    lifecycle_ = nullptr;
}

void TestAppStartup::trayShowBringsTheWindowBack()
{
    run();
    tst::await(window_->hide());
    // Hiding the window directly bypasses the close listener, so the activity flag is lowered by
    // hand to match a window hidden to the tray.
    WindowActivity::instance().setActive(false);
    journal_.clear();
    trayBackend_->press(Qt::LeftButton);
    // The reaction to the click is asynchronous; activity turning true is the sign that it has
    // run, so the journal is compared after that.
    QTRY_VERIFY_WITH_TIMEOUT(WindowActivity::instance().active(), 5000);
    QCOMPARE(journal_, QStringList({"window.show", "window.focus"}));
    QVERIFY(exits_.isEmpty());
}

// Once started, SIGTERM no longer ends the process on the spot: it runs the orderly quit.
void TestAppStartup::systemAskingToEndTakesTheQuitPath()
{
    run();
    tst::LogCapture log;
    // Sends a real signal to the test process itself. If run() had not installed a handler,
    // SIGTERM would end the test program here; the 0 only means that the signal was sent.
    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    QTRY_COMPARE_WITH_TIMEOUT(exits_, QList<int>({0}), 5000);
    QVERIFY(lifecycle_->quitting());
    QVERIFY2(log.lines().contains("[Signals] SIGTERM received: quitting"), qPrintable(log.lines().join(u'\n')));
    // A second request while quitting changes nothing.
    QCOMPARE(::kill(::getpid(), SIGTERM), 0);
    // Lets pending events run, so that a second quit would have a chance to add another exit
    // before the check.
    QTest::qWait(0);
    QCOMPARE(exits_, QList<int>({0}));
}

void TestAppStartup::trayBeforeTheShellQuitsButCannotConnect()
{
    run();
    // Nothing to connect with yet: the item is there, greyed.
    QVERIFY(!trayBackend_->click("connect"));
    const QList<TrayMenuItem>& menu = trayBackend_->menu();
    // The menu is checked by position: connect is the third of five entries and the only one
    // expected to be disabled, while the first and last can be used.
    QCOMPARE(menu.size(), 5);
    QCOMPARE(menu[2].key, QStringLiteral("connect"));
    QVERIFY(!menu[2].enabled);
    QVERIFY(menu[0].enabled && menu[4].enabled);
    // Quitting needs no shell.
    QVERIFY(trayBackend_->click("quit"));
    QTRY_COMPARE_WITH_TIMEOUT(exits_, QList<int>({0}), 5000);
    QVERIFY(trayBackend_->removed());
    lifecycle_ = nullptr;
}

// Calls the steps by hand in the order that stepsRunInTheirFixedOrder() expects, so the real
// implementations are seen to work one after another.
void TestAppStartup::realServicesRunInATemporaryHome()
{
    // The program's own services, without the rule-data updates (they would reach the mirror).
    folders_->locations().data = QStringLiteral(QUORVI_BUILD_DATA_DIR);
    StartupServices real;
    tst::LogCapture log;
    tst::await(real.migrateCompanyDataDir());
    tst::await(real.loadLocale());
    tst::await(real.loadMotionPolicy());
    real.startCpuWatchdog();
    tst::await(real.migrateLegacyAppData());
    tst::await(real.recoverEarlierRun());
    tst::await(real.loadTunState());
    tst::await(real.loadRoutingStore());
    tst::await(real.ensureRuleDataBundled());
    QVERIFY(RoutingStore::instance().isLoaded());
    QVERIFY(CpuWatchdog::instance().isStarted());

    // The motion policy follows the window's activity and focus.
    WindowActivity::instance().setActive(false);
    QVERIFY(!MotionPolicy::instance().windowActive());
    WindowActivity::instance().setActive(true);
    QVERIFY(MotionPolicy::instance().windowActive());
    real.setMotionFocused(false);
    QVERIFY(!MotionPolicy::instance().focused());

    // No window takes the view here, so the pointer owns it. Declared last, it is destroyed before
    // the services that created it.
    std::unique_ptr<QWidget> root(real.createRootView());
    QVERIFY(root);
    // None of the real steps may have logged a start-up problem under the tag that the failure
    // tests look for.
    QVERIFY(log.lines().filter("[Main]").isEmpty());
}

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
