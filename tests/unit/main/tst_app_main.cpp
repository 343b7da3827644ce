/*
 * Checks the interface that a host passes to the application. appmain::isUsable() must refuse a
 * null interface, a different version or a missing pointer, and appmain::hostFacilities() must
 * turn the pointers into the objects that the process-wide instance() calls return. FakeHost
 * supplies a complete interface, which the tests copy and damage or hand over whole.
 */
#include "main/app_main.h"
#include "main/host_api.h"
#include "platform/desktop/clipboard_share_service.h"
#include "platform/desktop/qt_screen_info.h"
#include "platform/screen_info.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "platform/tray_backend.h"
#include "platform/url_launcher.h"
#include "platform/web_view_factory.h"
#include "platform/window_manager.h"
#include "support/fake_tray_backend.h"
#include "support/fake_web_view.h"
#include "support/fake_window_manager.h"
#include "support/recording_url_launcher.h"
#include "support/test_helpers.h"

#include <QTest>
#include <QWidget>

namespace {
// The host interface as a test builds it: every facility a fake.
struct FakeHost {
    QWidget window;
    MemorySecureStore secureStore;
    QtScreenInfo screen;
    tst::FakeTrayBackend tray;
    tst::RecordingUrlLauncher urlLauncher;
    ClipboardShareService share;
    tst::FakeWebViewFactory webView;
    tst::FakeWindowManager windowManager;
    // Filled by position, so the values must follow the field order of QuorviHostApi. It is
    // declared last because it takes the addresses of the members above, and it stays valid only
    // while this FakeHost exists in place.
    QuorviHostApi api {quorviHostAbiVersion, 0, nullptr, &window, &secureStore, &screen, &tray, &urlLauncher, &share,
        &webView, &windowManager};
};
} // namespace

class TestAppMain : public QObject {
    Q_OBJECT

private slots:
    void hostInterfaceMustBeComplete_data();
    void hostInterfaceMustBeComplete();
    void facilitiesBecomeTheProcessWideOnes();
};

void TestAppMain::hostInterfaceMustBeComplete_data()
{
    QTest::addColumn<int>("missing"); // index of the pointer left out; -1 none, -2 wrong version
    QTest::addColumn<bool>("usable");
    QTest::newRow("complete") << -1 << true;
    QTest::newRow("other build") << -2 << false;
    // The count must match the pointers array in hostInterfaceMustBeComplete(), which is indexed
    // with i.
    for (int i = 0; i < 8; ++i)
        QTest::addRow("without pointer %d", i) << i << false;
}

void TestAppMain::hostInterfaceMustBeComplete()
{
    QFETCH(int, missing);
    QFETCH(bool, usable);
    FakeHost host;
    QuorviHostApi api = host.api;
    // Gives each pointer field an index, so one row can clear one field: missing = 3 clears tray
    // and leaves the other seven set.
    void** pointers[] = {reinterpret_cast<void**>(&api.window), reinterpret_cast<void**>(&api.secureStore),
        reinterpret_cast<void**>(&api.screen), reinterpret_cast<void**>(&api.tray),
        reinterpret_cast<void**>(&api.urlLauncher), reinterpret_cast<void**>(&api.share),
        reinterpret_cast<void**>(&api.webView), reinterpret_cast<void**>(&api.windowManager)};
    if (missing >= 0)
        *pointers[missing] = nullptr;
    // The pointers all stay set here, so the version alone has to cause the refusal.
    if (missing == -2)
        api.abiVersion = quorviHostAbiVersion + 1;
    QCOMPARE(appmain::isUsable(&api), usable);
    QVERIFY(!appmain::isUsable(nullptr));
}

void TestAppMain::facilitiesBecomeTheProcessWideOnes()
{
    FakeHost host;
    // Declared after the host, so it is destroyed first, while the facilities it was given still
    // exist.
    tst::TempFolders folders;
    folders.restartRoot(appmain::hostFacilities(&host.api));
    // The casts matter: a base class part may lie at another address than the whole object, and
    // QCOMPARE needs both sides to have the same type.
    QCOMPARE(&SecureStore::instance(), static_cast<SecureStore*>(&host.secureStore));
    QCOMPARE(&ScreenInfo::instance(), static_cast<ScreenInfo*>(&host.screen));
    QCOMPARE(&TrayBackend::instance(), static_cast<TrayBackend*>(&host.tray));
    QCOMPARE(&UrlLauncher::instance(), static_cast<UrlLauncher*>(&host.urlLauncher));
    QCOMPARE(&ShareService::instance(), static_cast<ShareService*>(&host.share));
    QCOMPARE(&WebViewFactory::instance(), static_cast<WebViewFactory*>(&host.webView));
    QCOMPARE(&WindowManager::instance(), static_cast<WindowManager*>(&host.windowManager));
}

QTEST_MAIN(TestAppMain)
#include "tst_app_main.moc"
