/*
 * Drives the tray service against a fake tray that records the menu, tooltips, icons and pop-ups,
 * so what a user would see can be compared. Each test builds its own fake and service, calls
 * init() with handlers, then clicks or presses through the fake and looks at which handlers ran.
 * Icon files are written into a temporary program folder to steer which path the service picks.
 * The service calls are awaited before the comparisons, because the menu, tooltip and icon are
 * read right after them.
 */
#include "l10n/locale_controller.h"
#include "main/tray_service.h"
#include "support/fake_tray_backend.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTest>

// The tray service over a fake tray, with the program and data folders in a temporary folder.
class TestTrayService : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void menuTooltipAndIconFollowTheState_data();
    void menuTooltipAndIconFollowTheState();
    void menuDispatchRunsOnlySetHandlers();
    void iconPressesShowOrPopUp();
    void initTwiceListensOnceAndReplacesHandlers();
    void ownerGoneDisablesTheConnectionItem();
    void noTrayMakesInitFail();
    void iconFallsBackAndNeverReadsTheCurrentFolder();
    void iconIsSetAgainASecondLater();
    void iconAndTooltipFailuresDoNotStopTheMenu();

private:
    void putIcon(const QString& name);

    std::unique_ptr<tst::TempFolders> folders_;
    QString program_;
};

// Qt Test runs this before every test function and every data row, so no icon written by one case
// is left for the next. The icons folder starts empty: a case that never calls putIcon() has no
// icon to find there.
void TestTrayService::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    program_ = folders_->root() + QStringLiteral("/program");
    QDir().mkpath(program_ + QStringLiteral("/data/assets/icons"));
    folders_->locations().program = program_;
}

void TestTrayService::cleanup()
{
    // The locale belongs to the whole process, so the zh or en of a row is replaced here before
    // another case starts.
    tst::await(LocaleController::setCode(QString()));
    folders_.reset();
}

// The content is plain text, not an image, as the tests compare paths only. A failed QVERIFY marks
// the test as failed but returns from this helper only; the caller runs on.
void TestTrayService::putIcon(const QString& name)
{
    QVERIFY(tst::writeFile(program_ + QStringLiteral("/data/assets/icons/") + name, "icon"));
}

// Two languages by two connection states. The keys are the same in both languages, while labels
// and tooltip change; the middle key follows the state.
void TestTrayService::menuTooltipAndIconFollowTheState_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("tooltip");
    QTest::addColumn<QString>("icon");

    QTest::newRow("zh disconnected") << "zh" << false << QStringList {"显示主窗口", "快速连接", "退出"}
                                     << QStringList {"show", "connect", "quit"} << "曜禾云加速 · 溪棠专版 - 未连接"
                                     << "tray_disconnected.ico";
    QTest::newRow("zh connected") << "zh" << true << QStringList {"显示主窗口", "断开连接", "退出"}
                                  << QStringList {"show", "disconnect", "quit"} << "曜禾云加速 · 溪棠专版 - 已连接"
                                  << "tray_connected.ico";
    QTest::newRow("en disconnected") << "en" << false << QStringList {"Show main window", "Quick connect", "Exit"}
                                     << QStringList {"show", "connect", "quit"}
                                     << "Quorvi Cloud · Lumeno Edition - Not connected"
                                     << "tray_disconnected.ico";
    QTest::newRow("en connected") << "en" << true << QStringList {"Show main window", "Disconnect", "Exit"}
                                  << QStringList {"show", "disconnect", "quit"}
                                  << "Quorvi Cloud · Lumeno Edition - Connected"
                                  << "tray_connected.ico";
}

void TestTrayService::menuTooltipAndIconFollowTheState()
{
    QFETCH(QString, language);
    QFETCH(bool, connected);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, keys);
    QFETCH(QString, tooltip);
    QFETCH(QString, icon);
    tst::await(LocaleController::setCode(language));
    // The general app icon is there too, so a match further down proves that the state icon is
    // preferred to it.
    putIcon("tray_connected.ico");
    putIcon("tray_disconnected.ico");
    putIcon("app_icon.ico");

    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    tst::await(tray.init([] {}));
    tst::await(tray.updateConnectionStatus(connected));

    const QList<TrayMenuItem>& menu = backend.menu();
    // Three items at 0, 2 and 4 with separators at 1 and 3. The size is compared first because a
    // failed QCOMPARE returns, which keeps the indexes below in range.
    QCOMPARE(menu.size(), 5);
    QVERIFY(menu[1].separator && menu[3].separator);
    QStringList gotLabels, gotKeys;
    for (int i : {0, 2, 4}) {
        gotLabels << menu[i].label;
        gotKeys << menu[i].key;
    }
    QCOMPARE(gotLabels, labels);
    QCOMPARE(gotKeys, keys);
    QCOMPARE(backend.toolTip(), tooltip);
    // init() has already set an icon for the state before the update, so only the last one tells
    // about the row's state.
    QCOMPARE(QFileInfo(backend.icons().last()).fileName(), icon);
    QVERIFY(QFileInfo(backend.icons().last()).absolutePath().startsWith(program_));
}

void TestTrayService::menuDispatchRunsOnlySetHandlers()
{
    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    QStringList ran;
    // The handlers are show, connect, disconnect and quit, in that order; the empty third one
    // leaves disconnect without a handler.
    tst::await(tray.init([&] { ran << "show"; }, [&] { ran << "connect"; }, {}, [&] { ran << "quit"; }));

    QVERIFY(backend.click("show"));
    QVERIFY(backend.click("connect"));
    QVERIFY(backend.click("quit"));
    // A key the service does not know, handed over directly. It must add nothing to the list
    // compared below.
    tray.onTrayMenuItemClick(TrayMenuItem {99, "unknown", "?", false});
    tst::await(tray.updateConnectionStatus(true));
    // Once connected, the middle item carries the disconnect key, so no item answers to connect.
    QVERIFY(!backend.click("connect"));
    // No disconnect handler: the item is greyed and takes no click.
    QVERIFY(!backend.click("disconnect"));
    QVERIFY(!backend.menu()[2].enabled);
    QCOMPARE(ran, QStringList({"show", "connect", "quit"}));

    // A stale item id from an earlier menu finds nothing.
    emit backend.menuItemClicked(-5);
    QCOMPARE(ran.size(), 3);
}

// Both counters are compared after each press, so a left press that also opened the menu, or a
// right press that also showed the window, would fail.
void TestTrayService::iconPressesShowOrPopUp()
{
    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    int shown = 0;
    tst::await(tray.init([&] { ++shown; }));
    backend.press(Qt::LeftButton);
    QCOMPARE(shown, 1);
    QCOMPARE(backend.popUps(), 0);
    backend.press(Qt::RightButton);
    QCOMPARE(backend.popUps(), 1);
    QCOMPARE(shown, 1);
    backend.press(Qt::MiddleButton);
    QCOMPARE(shown, 1);
    QCOMPARE(backend.popUps(), 1);
}

void TestTrayService::initTwiceListensOnceAndReplacesHandlers()
{
    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    QStringList ran;
    QVERIFY(!tray.initialized());
    tst::await(tray.init([&] { ran << "show1"; }, [&] { ran << "connect1"; }, {}, [&] { ran << "quit1"; }));
    QVERIFY(tray.initialized());
    // The second call replaces the whole set: connect and quit are left out here, so the first
    // call's handlers for them must be gone, not kept.
    tst::await(tray.init([&] { ran << "show2"; }));
    QCOMPARE(backend.listenCalls(), 1);

    backend.press(Qt::LeftButton);
    backend.click("connect");
    backend.click("quit");
    QCOMPARE(ran, QStringList({"show2"}));
}

// The owner passed last to init() bounds the life of the connect and disconnect handlers only;
// show and quit keep working after it is deleted.
void TestTrayService::ownerGoneDisablesTheConnectionItem()
{
    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    QStringList ran;
    auto owner = std::make_unique<QObject>();
    tst::await(tray.init([&] { ran << "show"; }, [&] { ran << "connect"; }, [&] { ran << "disconnect"; },
        [&] { ran << "quit"; }, owner.get()));
    QVERIFY(backend.menu()[2].enabled);
    owner.reset();
    // Waits with the event loop running, since the item need not turn grey within reset() itself.
    QTRY_VERIFY(!backend.menu()[2].enabled);
    QVERIFY(!backend.click("connect"));
    // A change of state must not bring the item back: disconnect is as dead as connect was.
    tst::await(tray.updateConnectionStatus(true));
    QVERIFY(!backend.click("disconnect"));
    QVERIFY(backend.click("show"));
    QVERIFY(backend.click("quit"));
    QCOMPARE(ran, QStringList({"show", "quit"}));

    // A later init with an owner of its own enables the item again.
    auto next = std::make_unique<QObject>();
    // No status update follows, yet disconnect can be clicked: the connected state set above
    // outlives a new init().
    tst::await(tray.init([] {}, [&] { ran << "connect2"; }, [&] { ran << "disconnect2"; }, {}, next.get()));
    QVERIFY(backend.click("disconnect"));
    QCOMPARE(ran.last(), QStringLiteral("disconnect2"));
}

void TestTrayService::noTrayMakesInitFail()
{
    tst::FakeTrayBackend backend;
    backend.setUnavailable(true);
    TrayService tray(backend);
    QVERIFY_THROWS_EXCEPTION(TrayUnavailableError, tst::await(tray.init([] {})));
    QVERIFY(!tray.initialized());
    QVERIFY(backend.menu().isEmpty());
    // The main shell's later init tries again and fails the same way.
    QVERIFY_THROWS_EXCEPTION(TrayUnavailableError, tst::await(tray.init([] {})));
    // One listen call for each failed attempt. After a successful init() a second one does not
    // listen again, so only success may be remembered.
    QCOMPARE(backend.listenCalls(), 2);
}

void TestTrayService::iconFallsBackAndNeverReadsTheCurrentFolder()
{
    tst::LogCapture log;
    // Only an app icon beneath the current folder: never used, whatever the starter put there.
    const QString oldCwd = QDir::currentPath();
    QVERIFY(QDir().mkpath(folders_->root() + "/cwd/assets/icons"));
    QVERIFY(tst::writeFile(folders_->root() + "/cwd/assets/icons/app_icon.ico", "planted"));
    QDir::setCurrent(folders_->root() + "/cwd");

    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    tst::await(tray.init([] {}));
    // Restored before the first check that could return early, so a failure does not leave the
    // process in a folder that cleanup() removes.
    QDir::setCurrent(oldCwd);

    const QStringList candidates = tray.iconCandidates();
    QCOMPARE(candidates.size(), 3);
    // With no file found, the service still hands the first candidate path to the tray.
    QCOMPARE(backend.icons().first(), candidates.first());
    QVERIFY(log.contains("[Tray] CRITICAL: No icon file found in any candidate path!"));
    QVERIFY(log.contains("[Tray] Candidates were: " + candidates.join(", ")));

    // With the app icon in the data folder, it is the one after the missing state icon.
    putIcon("app_icon.png");
    putIcon("app_icon.ico");
    log.clear();
    // The state stays disconnected, so the candidate list read above still holds. Its first entry
    // is still missing and the second now exists. The log was cleared so that the messages must
    // come from this call.
    tst::await(tray.updateConnectionStatus(false));
    QCOMPARE(backend.icons().last(), candidates.at(1));
    QVERIFY(log.contains("[Tray] Found icon at: " + candidates.at(1)));
    // The folder listing names the icons it passed on the way.
    QVERIFY(log.contains("[TypesDebug]       F: app_icon.ico (" + QDir::toNativeSeparators(program_)
        + "/data/assets/icons/app_icon.ico)"));
}

void TestTrayService::iconIsSetAgainASecondLater()
{
    putIcon("tray_disconnected.ico");
    tst::FakeTrayBackend backend;
    TrayService tray(backend);
    tst::await(tray.init([] {}));
    QCOMPARE(backend.icons().size(), 1);
    // The second icon comes later from the event loop, which this macro keeps running; five
    // seconds leave room for a slow machine.
    QTRY_COMPARE_WITH_TIMEOUT(backend.icons().size(), 2, 5000);
    QCOMPARE(backend.icons().at(0), backend.icons().at(1));
}

void TestTrayService::iconAndTooltipFailuresDoNotStopTheMenu()
{
    tst::LogCapture log;
    putIcon("tray_disconnected.ico");
    tst::FakeTrayBackend backend;
    backend.failSetIcon(true);
    backend.failSetToolTip(true);
    TrayService tray(backend);
    // await() passes exceptions on, so reaching the next line shows that the refused icon and
    // tooltip were caught inside the service.
    tst::await(tray.init([] {}));
    QVERIFY(tray.initialized());
    QCOMPARE(backend.menu().size(), 5);
    QVERIFY(log.contains("[Tray] Set icon error: Exception: icon refused"));
    QVERIFY(log.contains("[Tray] setToolTip not supported on this platform"));
}

QTEST_MAIN(TestTrayService)
#include "tst_tray_service.moc"
