// The host's web view factory loads the web engine with the first view, under Xvfb. This program
// does not link the engine: what it maps comes from the web view library.
#include "loading_web_view_factory.h"
#include "platform/web_view.h"
#include "support/test_helpers.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace {
QByteArray mappedFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}
} // namespace

class TestWebViewLoading : public QObject {
    Q_OBJECT

private slots:
    void engineComesWithTheFirstView();
    void withoutTheLibraryThereIsNoEngine_data();
    void withoutTheLibraryThereIsNoEngine();
};

void TestWebViewLoading::engineComesWithTheFirstView()
{
    QWidget window;
    window.resize(400, 300);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A window on screen costs neither the engine nor OpenGL.
    for (const char* part : {"libQt6WebEngineCore", "libQt6Quick", "libQt6Qml", "swrast", "llvmpipe"})
        QVERIFY2(!mappedFiles().contains(part), part);

    LoadingWebViewFactory factory(QStringLiteral(QUORVI_BUILD_DATA_DIR));
    QVERIFY(!factory.runtimeVersion().isEmpty());
    QVERIFY(mappedFiles().contains("libQt6WebEngineCore"));

    QHttpServer server;
    server.route("/red", [] {
        return QHttpServerResponse(
            "text/html", "<!doctype html><title>red</title><body style='margin:0;background:#ff0000'></body>");
    });
    const quint16 port = server.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    std::unique_ptr<WebView> view = factory.create(&window);
    QVERIFY(view);
    layout->addWidget(view->widget());
    view->load(QUrl(QStringLiteral("http://127.0.0.1:%1/red").arg(port)));
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("red"), 20000);
    // The page reaches the screen: the engine draws in contexts shared with the window's.
    const QPoint centre = view->widget()->mapToGlobal(view->widget()->rect().center());
    QTRY_COMPARE_WITH_TIMEOUT(window.screen()->grabWindow(0).toImage().pixel(centre), qRgb(255, 0, 0), 20000);
}

void TestWebViewLoading::withoutTheLibraryThereIsNoEngine_data()
{
    QTest::addColumn<QString>("library"); // copied in as the web view library; empty: none
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QString() << "is missing";
    QTest::newRow("another library") << QStringLiteral(QUORVI_HOST_STUBS_DIR "/stub_app/data/libapp.so")
                                     << "is not this build's web view library";
    QTest::newRow("not a library") << QStringLiteral(QUORVI_TEST_DATA_DIR "/l10n/untranslated_sources.json")
                                   << "no web engine: ";
}

void TestWebViewLoading::withoutTheLibraryThereIsNoEngine()
{
    QFETCH(QString, library);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    if (!library.isEmpty())
        QVERIFY(QFile::copy(library, folder.filePath(LoadingWebViewFactory::libraryFileName())));
    tst::LogCapture log;
    LoadingWebViewFactory factory(folder.path());
    QWidget parent;
    QVERIFY(factory.runtimeVersion().isEmpty());
    QVERIFY(!factory.create(&parent));
    QVERIFY(!factory.create(&parent));
    QVERIFY(parent.children().isEmpty());
    // Said once, however often a view is asked for.
    QCOMPARE(log.lines().size(), 1);
    QVERIFY2(log.lines().first().startsWith(u"[Host] no web engine: "), qPrintable(log.lines().first()));
    QVERIFY2(log.lines().first().contains(reason), qPrintable(log.lines().first()));
}

QTEST_MAIN(TestWebViewLoading)
#include "web_view_loading.moc"
