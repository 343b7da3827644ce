#include "host_window.h"
#include "platform/desktop/qt_window_manager.h"
#include "support/test_helpers.h"

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
struct RecordingListener final : WindowListener {
    QStringList events;
    void onWindowClose() override { events << "close"; }
    void onWindowFocus() override { events << "focus"; }
    void onWindowBlur() override { events << "blur"; }
    void onWindowRestore() override { events << "restore"; }
    void onWindowMinimize() override { events << "minimize"; }
};
} // namespace

class TestHostWindow : public QObject {
    Q_OBJECT

private slots:
    void opensHiddenWithLogicalGeometry();
    void preventCloseKeepsTheWindowAndTellsTheListeners();
    void minimiseRestoreAndActivationReachTheListeners();
    void optionsAreAppliedBeforeTheFirstShow();
    void contentIsReplaced();
    void iconMustBeReadable();
    // Last: once the application has been told to exit, no event loop runs in this process again.
    void closingForRealQuitsWhenAsked();
};

void TestHostWindow::opensHiddenWithLogicalGeometry()
{
    HostWindow window;
    QVERIFY(!window.isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("QuorviCloud"));
    QCOMPARE(window.geometry(), QRect(10, 10, 1280, 720));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Qt applies the monitor's scale itself: the size stays logical, the pixels follow the scale.
    QCOMPARE(window.size(), QSize(1280, 720));
    const qreal scale
        = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    QCOMPARE(window.devicePixelRatio(), scale);

    // Assistive technology sees a window named by its title.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(&window);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Window);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("QuorviCloud"));
    window.setWindowTitle(QStringLiteral("曜禾云加速"));
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("曜禾云加速"));
}

void TestHostWindow::preventCloseKeepsTheWindowAndTellsTheListeners()
{
    HostWindow window;
    QtWindowManager manager(&window);
    RecordingListener listener;
    manager.addListener(&listener);
    tst::await(manager.show());
    tst::await(manager.setPreventClose(true));
    QVERIFY(manager.isPreventClose());

    QVERIFY(!window.close());
    QVERIFY(window.isVisible());
    QCOMPARE(listener.events.filter("close"), QStringList({"close"}));

    tst::await(manager.setPreventClose(false));
    QVERIFY(window.close());
    QVERIFY(!window.isVisible());
    QCOMPARE(listener.events.count("close"), 1);
    manager.removeListener(&listener);
}

void TestHostWindow::closingForRealQuitsWhenAsked()
{
    auto closeIn = [](bool quitWhenClosed) {
        HostWindow window;
        window.setQuitWhenClosed(quitWhenClosed);
        window.show();
        QEventLoop loop;
        QTimer::singleShot(0, &window, [&] { window.close(); });
        QTimer::singleShot(500, &loop, [&] { loop.exit(7); });
        return loop.exec();
    };
    QCOMPARE(closeIn(false), 7);
    QCOMPARE(closeIn(true), 0);
}

void TestHostWindow::minimiseRestoreAndActivationReachTheListeners()
{
    HostWindow window;
    QtWindowManager manager(&window);
    RecordingListener listener;
    manager.addListener(&listener);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(listener.events.contains("focus"), 5000);

    QWidget other;
    other.show();
    other.activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(listener.events.contains("blur"), 5000);

    listener.events.clear();
    window.showMinimized();
    QTRY_VERIFY_WITH_TIMEOUT(listener.events.contains("minimize"), 5000);
    QVERIFY(manager.isMinimized());
    tst::await(manager.focus());
    QTRY_VERIFY_WITH_TIMEOUT(listener.events.contains("restore"), 5000);
    QVERIFY(!manager.isMinimized());
    manager.removeListener(&listener);
}

void TestHostWindow::optionsAreAppliedBeforeTheFirstShow()
{
    HostWindow window;
    QtWindowManager manager(&window);
    WindowOptions options;
    options.size = QSize(1000, 720);
    options.center = true;
    options.minimumSize = QSize(800, 600);
    options.backgroundArgb = 0x00000000;
    options.title = QString::fromUtf8("曜禾云加速 · 溪棠专版");
    bool ready = false;
    bool visibleWhenReady = true;
    tst::await(manager.waitUntilReadyToShow(options, [&]() -> QCoro::Task<> {
        ready = true;
        visibleWhenReady = window.isVisible();
        co_return;
    }));
    QVERIFY(ready);
    QVERIFY(!visibleWhenReady);
    QCOMPARE(window.size(), QSize(1000, 720));
    QCOMPARE(window.minimumSize(), QSize(800, 600));
    QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    QCOMPARE(window.windowTitle(), options.title);
    QVERIFY(!window.windowFlags().testFlag(Qt::Tool));
    // A see-through main window is not asked for.
    QVERIFY(!window.testAttribute(Qt::WA_TranslucentBackground));
    const QRect screen = window.screen()->availableGeometry();
    QCOMPARE(window.frameGeometry().center(), screen.center());
}

void TestHostWindow::contentIsReplaced()
{
    HostWindow window;
    QtWindowManager manager(&window);
    QPointer<QLabel> first = new QLabel("first");
    manager.setContent(first);
    QCOMPARE(first->parentWidget(), &window);
    auto* second = new QLabel("second");
    manager.setContent(second);
    QTRY_VERIFY(first.isNull());
    QCOMPARE(second->parentWidget(), &window);
}

void TestHostWindow::iconMustBeReadable()
{
    QTemporaryDir dir;
    HostWindow window;
    QtWindowManager manager(&window);
    const QString bad = dir.filePath("bad.ico");
    QVERIFY(tst::writeFile(bad, "not an icon"));
    QVERIFY_THROWS_EXCEPTION(PlainException, tst::await(manager.setIcon(bad)));
    const QString good = dir.filePath("good.png");
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::yellow);
    QVERIFY(image.save(good));
    tst::await(manager.setIcon(good));
    QVERIFY(!window.windowIcon().isNull());
}

QTEST_MAIN(TestHostWindow)
#include "tst_host_window.moc"
