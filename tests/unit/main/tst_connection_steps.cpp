#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "main/app_lifecycle.h"
#include "main/startup_services.h"
#include "main/tray_service.h"
#include "platform/preferences.h"
#include "platform/process_table.h"
#include "platform/state_file_system_proxy.h"
#include "platform/system_proxy.h"
#include "support/fake_tray_backend.h"
#include "support/fake_window_manager.h"
#include "support/recording_process_table.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

// Start-up and quit reach the program's own connection services. Nothing here starts a core:
// the process table is a recording one, and the system proxy is the state file in a temporary
// application-support folder.
class TestConnectionSteps : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void facadeIsTheEnginesOne();
    void loadTunStateReadsTheStoredFlag_data();
    void loadTunStateReadsTheStoredFlag();
    void disconnectWithNothingRunningSwitchesTheProxyOff();
    void quitDisconnectsThroughTheRealFacade();

private:
    std::optional<StateFileSystemProxy::State> proxyState() const;

    std::unique_ptr<tst::TempFolders> folders_;
    std::unique_ptr<tst::RecordingProcessTable> processes_;
};

void TestConnectionSteps::init()
{
    processes_ = std::make_unique<tst::RecordingProcessTable>();
    // The engine looks for sing-box through the process-wide table; other tests' processes of
    // that name must never be touched.
    folders_ = std::make_unique<tst::TempFolders>(AppRoot::Provided {.processTable = processes_.get()});
}

void TestConnectionSteps::cleanup()
{
    folders_.reset();
    processes_.reset();
}

std::optional<StateFileSystemProxy::State> TestConnectionSteps::proxyState() const
{
    return StateFileSystemProxy::read(QDir(folders_->appSupport()).filePath(StateFileSystemProxy::fileName));
}

void TestConnectionSteps::facadeIsTheEnginesOne()
{
    QCOMPARE(&UnifiedVpnService::instance().engine(), &V2rayService::instance());
}

void TestConnectionSteps::loadTunStateReadsTheStoredFlag_data()
{
    QTest::addColumn<std::optional<bool>>("stored");
    QTest::addColumn<bool>("expected");
    QTest::newRow("nothing stored") << std::optional<bool>() << false;
    QTest::newRow("stored on") << std::optional<bool>(true) << true;
    QTest::newRow("stored off") << std::optional<bool>(false) << false;
}

void TestConnectionSteps::loadTunStateReadsTheStoredFlag()
{
    QFETCH(std::optional<bool>, stored);
    QFETCH(bool, expected);
    const QString key = QString::fromLatin1(V2rayService::tunPreferenceKey);
    // The engine starts from the opposite (idle, so nothing reconnects), so that a step that
    // reads nothing shows.
    tst::await(V2rayService::instance().setTunEnabled(!expected));
    QCOMPARE(V2rayService::instance().tunEnabled(), !expected);
    if (stored)
        QVERIFY(Preferences::instance().setBool(key, *stored));
    else
        QVERIFY(Preferences::instance().remove(key));

    StartupServices real;
    tst::await(real.loadTunState());
    QCOMPARE(V2rayService::instance().tunEnabled(), expected);
}

void TestConnectionSteps::disconnectWithNothingRunningSwitchesTheProxyOff()
{
    // A proxy left on by an earlier run.
    tst::await(SystemProxy::instance().setProxy(true, 10809));
    QCOMPARE(proxyState()->proxyEnable, 1);
    QSignalSpy status(&UnifiedVpnService::instance(), &UnifiedVpnService::statusStream);

    // What the quit path disconnects through.
    QVERIFY(tst::await(UnifiedVpnService::instance().disconnect()));
    QCOMPARE(proxyState()->proxyEnable, 0);
    QCOMPARE(proxyState()->proxyServer, QStringLiteral("127.0.0.1:10809"));
    QVERIFY(processes_->calls().contains(QStringLiteral("isImageRunning sing-box.exe")));
    QVERIFY(status.wait(5000));
    QCOMPARE(status.first().first().toBool(), false);
    QVERIFY(!tst::await(UnifiedVpnService::instance().isConnected()));
}

void TestConnectionSteps::quitDisconnectsThroughTheRealFacade()
{
    tst::await(SystemProxy::instance().setProxy(true, 10811));
    tst::FakeWindowManager window;
    tst::FakeTrayBackend trayBackend;
    TrayService tray(trayBackend);
    QList<int> exits;
    AppLifecycle::Parts parts;
    parts.windowManager = &window;
    parts.tray = &tray;
    parts.processTable = processes_.get();
    parts.coreFolders = [] { return QStringList {QStringLiteral("/opt/quorvi")}; };
    parts.exitProcess = [&exits](int code) { exits << code; };
    // No disconnect given: the quit path takes the facade's.
    AppLifecycle lifecycle(parts);

    tst::LogCapture log;
    tst::await(lifecycle.quitApp());
    QCOMPARE(exits, QList<int>({0}));
    QVERIFY(log.lines().filter(QStringLiteral("disconnect error")).isEmpty());
    QCOMPARE(proxyState()->proxyEnable, 0);
    // The engine's sing-box check comes before the quit path's own core clean-up.
    const QStringList calls = processes_->calls();
    QVERIFY(calls.indexOf(QStringLiteral("isImageRunning sing-box.exe")) >= 0);
    QVERIFY(calls.indexOf(QStringLiteral("isImageRunning sing-box.exe"))
        < calls.indexOf(QStringLiteral("killUnderFolders xray,sing-box in /opt/quorvi")));
}

QTEST_MAIN(TestConnectionSteps)
#include "tst_connection_steps.moc"
