// The Qt WebEngine view on local pages, under Xvfb.
#include "platform/web_view.h"
#include "support/test_helpers.h"
#include "web_engine_view_factory.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

namespace {
// Each new page may start a renderer process of its own: seconds on a busy machine.
constexpr int engineWait = 60000;

// Puts the body in a minimal page with its charset declared, so each route gives only what matters
// to its test.
QHttpServerResponse html(const QByteArray& body)
{
    return QHttpServerResponse("text/html; charset=utf-8", "<!doctype html><html>" + body + "</html>");
}
} // namespace

class TestWebEngineView : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void navigatesAndKeepsHistory();
    void runsScriptsInThePage();
    void stopsAPageThatNeverAnswers();
    void everyPermissionIsDenied_data();
    void everyPermissionIsDenied();
    void popUpsOpenInTheSameView_data();
    void popUpsOpenInTheSameView();
    void downloadsAreRefused();
    void followsThePageIntoAndOutOfFullScreen();
    void linksToOtherSchemesGoNowhere();

private:
    // Valid only after initTestCase() has filled origin_, since the port is not known before the
    // server listens.
    QUrl page(const QString& path) const { return QUrl(origin_ + path); }
    bool loadAndWait(const QUrl& url);

    QHttpServer server_;
    // Listens, but no code here takes its connections or writes to them, so a page loaded from it
    // stays loading until it is stopped.
    QTcpServer silent_;
    QString origin_;
    // Kept for the whole run and not reset by init(), so the titles "count 1" and "count 2" hold
    // only while one test alone loads /count.
    int reloadCount_ = 0;
    WebEngineViewFactory factory_;
    // Declared before view_, so that the view goes first on destruction too, in the same order as
    // in cleanup().
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<WebView> view_;
};

void TestWebEngineView::initTestCase()
{
    server_.route("/a", [] { return html("<head><title>A</title></head><body>a</body>"); });
    server_.route("/b", [] { return html("<head><title>B</title></head><body>b</body>"); });
    server_.route("/c", [] { return html("<head><title>C</title></head><body>c</body>"); });
    // Puts the number of requests into the title, which shows whether a reload really asked the
    // server again.
    server_.route("/count", [this] {
        ++reloadCount_;
        return html("<head><title>count " + QByteArray::number(reloadCount_) + "</title></head>");
    });
    // Each check puts its outcome into the title once the engine has answered.
    server_.route("/notifications",
        [] { return html("<script>Notification.requestPermission().then(p => document.title = p)</script>"); });
    // Tells a denial apart from other failures: a position that is merely unavailable gives
    // "error" and a code, and does not pass as denied.
    server_.route("/location", [] {
        return html("<script>navigator.geolocation.getCurrentPosition(() => document.title = 'granted',"
                    " e => document.title = e.code === e.PERMISSION_DENIED ? 'denied' : 'error ' + e.code)</script>");
    });
    // The error's name goes into the title, so a failure for another reason, such as no screen to
    // capture, does not match the expected NotAllowedError.
    server_.route("/screen", [] {
        return html("<script>navigator.mediaDevices.getDisplayMedia({video: true})"
                    ".then(() => document.title = 'granted', e => document.title = 'denied ' + e.name)</script>");
    });
    server_.route("/open", [] { return html("<script>window.open('/b', 'other', 'width=300')</script>"); });
    server_.route("/blank-link", [] {
        return html("<body><a id=x target=_blank href=/b>b</a><script>document.getElementById('x').click()</script>");
    });
    // Clicks both links, then moves on to /b after 300 ms. Arriving there shows that neither click
    // took the view elsewhere, and gives the test something to wait for.
    server_.route("/schemes", [] {
        return html("<body><a id=t href='tg://resolve?domain=x'>t</a><a id=f href='file:///etc/hostname'>f</a>"
                    "<script>document.getElementById('t').click(); document.getElementById('f').click();"
                    "setTimeout(() => location.href = '/b', 300)</script>");
    });
    server_.route("/offer", [] { return html("<head><title>offer</title></head>"); });
    // The attachment header makes the engine treat the answer as a download instead of a page.
    server_.route("/report.bin", [] {
        QHttpServerResponse response("application/octet-stream", QByteArray(4096, 'x'));
        response.setHeader("Content-Disposition", "attachment; filename=report.bin");
        return response;
    });
    // The element fills the whole view, so a click at any point inside asks for full screen.
    server_.route("/fullscreen", [] {
        return html("<body style='margin:0'><div id=v style='width:100vw;height:100vh;background:#333'"
                    " onclick='this.requestFullscreen()'></div></body>");
    });
    // Port 0 lets the system choose a free one, so runs side by side do not collide; a result of 0
    // means that listening failed.
    const quint16 port = server_.listen(QHostAddress::LocalHost, 0);
    QVERIFY(port != 0);
    origin_ = QStringLiteral("http://127.0.0.1:%1").arg(port);
    // Accepts and never answers.
    QVERIFY(silent_.listen(QHostAddress::LocalHost, 0));
    QVERIFY(!factory_.runtimeVersion().isEmpty());
}

// Each test and each data row gets a new window and view, so history, title and loading state
// start empty.
void TestWebEngineView::init()
{
    window_ = std::make_unique<QWidget>();
    window_->resize(640, 480);
    auto* layout = new QVBoxLayout(window_.get());
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = factory_.create(window_.get());
    QVERIFY(view_);
    layout->addWidget(view_->widget());
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get(), engineWait));
}

void TestWebEngineView::cleanup()
{
    // The view's widget is a child of the window. Deleting the window first would delete that
    // widget while view_ still refers to it.
    view_.reset();
    window_.reset();
}

// Returns false on a timeout. The address must end up exactly as given, so it does not suit pages
// that redirect, turn into a download or never answer.
bool TestWebEngineView::loadAndWait(const QUrl& url)
{
    // A navigation still running (the rest of a back) would end among this one's signals.
    if (!QTest::qWaitFor([&] { return !view_->isLoading(); }, engineWait))
        return false;
    QSignalSpy loading(view_.get(), &WebView::loadingChanged);
    view_->load(url);
    // Not loading is also the state before the load begins, so two changes, to true and back to
    // false, are required as well.
    return QTest::qWaitFor(
        [&] { return loading.size() >= 2 && !view_->isLoading() && view_->url() == url; }, engineWait);
}

void TestWebEngineView::navigatesAndKeepsHistory()
{
    QSignalSpy urls(view_.get(), &WebView::urlChanged);
    QSignalSpy titles(view_.get(), &WebView::titleChanged);
    QSignalSpy loading(view_.get(), &WebView::loadingChanged);
    QSignalSpy history(view_.get(), &WebView::historyChanged);
    QVERIFY(loadAndWait(page("/a")));
    QCOMPARE(loading.first().at(0).toBool(), true);
    QCOMPARE(loading.last().at(0).toBool(), false);
    // The title may arrive after loading has ended, so it is waited for here and in the other
    // tests.
    QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("A"), engineWait);
    QVERIFY(!view_->canGoBack());
    QVERIFY(loadAndWait(page("/b")));
    // The signal carries whether one can go back and whether one can go forward: on /b, with /a
    // behind it, that is true and false. The empty case is guarded because last() needs at least
    // one entry.
    QTRY_COMPARE_WITH_TIMEOUT(
        history.isEmpty() ? QVariantList() : history.last(), (QVariantList {true, false}), engineWait);
    QCOMPARE(urls.last().at(0).toUrl(), page("/b"));

    view_->back();
    QTRY_COMPARE_WITH_TIMEOUT(view_->url(), page("/a"), engineWait);
    // Back on the first page the pair is reversed: nothing behind, /b ahead.
    QTRY_COMPARE_WITH_TIMEOUT(history.last(), (QVariantList {false, true}), engineWait);
    view_->forward();
    QTRY_COMPARE_WITH_TIMEOUT(view_->url(), page("/b"), engineWait);
    QTRY_COMPARE_WITH_TIMEOUT(history.last(), (QVariantList {true, false}), engineWait);

    // A new page from the middle of the history drops the pages ahead.
    view_->back();
    QTRY_COMPARE_WITH_TIMEOUT(view_->url(), page("/a"), engineWait);
    QVERIFY(loadAndWait(page("/c")));
    // The history was /a, /b with the view on /a; loading /c makes it /a, /c. There is a page
    // behind and none ahead.
    QTRY_COMPARE_WITH_TIMEOUT(history.last(), (QVariantList {true, false}), engineWait);
    QVERIFY(!view_->canGoForward());
    QVERIFY(titles.contains(QVariantList {QStringLiteral("C")}) || view_->title() == u"C");

    QVERIFY(loadAndWait(page("/count")));
    QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("count 1"), engineWait);
    view_->reload();
    QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("count 2"), engineWait);
}

void TestWebEngineView::runsScriptsInThePage()
{
    QVERIFY(loadAndWait(page("/a")));
    // Made after the page has loaded, so that the title set by the script is looked for among
    // later changes only.
    QSignalSpy titles(view_.get(), &WebView::titleChanged);
    view_->runScript(QStringLiteral("document.title = 'from a script'"));
    QTRY_VERIFY_WITH_TIMEOUT(titles.contains(QVariantList {QStringLiteral("from a script")}), engineWait);
    view_->setBackgroundColor(0xFFFFFFFF);
}

void TestWebEngineView::stopsAPageThatNeverAnswers()
{
    QSignalSpy loading(view_.get(), &WebView::loadingChanged);
    // loadAndWait() would not do here: the load has no end until stop() is called.
    view_->load(QUrl(QStringLiteral("http://127.0.0.1:%1/slow").arg(silent_.serverPort())));
    QTRY_VERIFY_WITH_TIMEOUT(view_->isLoading(), engineWait);
    // Makes sure that the engine has reached the server, so stop() interrupts a request already
    // under way and not one still to be sent.
    QTRY_VERIFY_WITH_TIMEOUT(silent_.hasPendingConnections(), engineWait);
    view_->stop();
    QTRY_VERIFY_WITH_TIMEOUT(!view_->isLoading(), engineWait);
    QCOMPARE(loading.last().at(0).toBool(), false);
}

void TestWebEngineView::everyPermissionIsDenied_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("notifications") << "/notifications"
                                   << "denied";
    QTest::newRow("location") << "/location"
                              << "denied";
    QTest::newRow("screen capture") << "/screen"
                                    << "denied NotAllowedError";
}

void TestWebEngineView::everyPermissionIsDenied()
{
    QFETCH(QString, path);
    QFETCH(QString, outcome);
    // The load may end before the engine has settled the permission, so the outcome is waited for
    // separately through the title.
    QVERIFY(loadAndWait(page(path)));
    QTRY_COMPARE_WITH_TIMEOUT(view_->title(), outcome, engineWait);
}

void TestWebEngineView::popUpsOpenInTheSameView_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("window.open") << "/open";
    QTest::newRow("link to a new window") << "/blank-link";
}

void TestWebEngineView::popUpsOpenInTheSameView()
{
    QFETCH(QString, path);
    // The same list of top-level widgets before and after shows that no window of its own was
    // opened for the pop-up.
    const QWidgetList before = QApplication::topLevelWidgets();
    // Uses load() directly, because the view ends on /b and loadAndWait() would wait in vain for
    // the address it was given.
    view_->load(page(path));
    QTRY_COMPARE_WITH_TIMEOUT(view_->url(), page("/b"), engineWait);
    QTRY_COMPARE_WITH_TIMEOUT(view_->title(), QStringLiteral("B"), engineWait);
    QCOMPARE(QApplication::topLevelWidgets(), before);
    // The page the pop-up came from is one step back.
    QTRY_VERIFY_WITH_TIMEOUT(view_->canGoBack(), engineWait);
}

void TestWebEngineView::downloadsAreRefused()
{
    tst::LogCapture log;
    // Gives the view a page to stay on; the last check expects it still there after the refused
    // download.
    QVERIFY(loadAndWait(page("/offer")));
    view_->load(page("/report.bin?token=secret"));
    // The address expected in the log has no query, and the next check makes sure the token's
    // value is nowhere in the log.
    QTRY_VERIFY_WITH_TIMEOUT(
        log.contains(QStringLiteral("[Browser] download refused: ") + page("/report.bin").toString()), engineWait);
    QVERIFY(!log.contains(QStringLiteral("secret")));
    const QDir downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    // The pattern also catches a partial or renumbered file. It needs a download folder with no
    // file of such a name from before.
    QVERIFY(downloads.entryList({QStringLiteral("report*")}, QDir::Files).isEmpty());
    QCOMPARE(view_->url(), page("/offer"));
}

void TestWebEngineView::followsThePageIntoAndOutOfFullScreen()
{
    QVERIFY(loadAndWait(page("/fullscreen")));
    QSignalSpy fullScreen(view_.get(), &WebView::fullScreenChanged);
    // A page may ask for full screen only in answer to the user: click it.
    QWidget* target = view_->widget()->focusProxy() ? view_->widget()->focusProxy() : view_->widget();
    // A click can be lost while the page is not yet ready for input, so it is repeated, each time
    // with 500 ms for the signal to come, until one works.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(100, 100));
            return QTest::qWaitFor([&] { return !fullScreen.isEmpty(); }, 500);
        }(),
        engineWait);
    QCOMPARE(fullScreen.first(), QVariantList {true});
    QVERIFY(view_->isFullScreen());
    // Leaves full screen only if the page is in it, as exitFullscreen() fails otherwise.
    view_->runScript(QStringLiteral("document.fullscreenElement && document.exitFullscreen()"));
    QTRY_COMPARE_WITH_TIMEOUT(fullScreen.size(), 2, engineWait);
    QCOMPARE(fullScreen.last(), QVariantList {false});
    QVERIFY(!view_->isFullScreen());
}

namespace {
// Stands for the system's handler of a scheme: records what it is handed.
class SchemeHandler final : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Has to be a slot, because QDesktopServices calls it by its name, given as text.
    void open(const QUrl& url) { opened << url; }
};
} // namespace

void TestWebEngineView::linksToOtherSchemesGoNowhere()
{
    SchemeHandler handler;
    // With this in place a tg link passed on to the system through QDesktopServices lands in the
    // list instead of starting a program.
    QDesktopServices::setUrlHandler(QStringLiteral("tg"), &handler, "open");
    view_->load(page("/schemes"));
    QTRY_COMPARE_WITH_TIMEOUT(view_->url(), page("/b"), engineWait);
    // Removed before the check, because a failed QVERIFY returns at once and would leave the
    // handler registered after the object is gone.
    QDesktopServices::unsetUrlHandler(QStringLiteral("tg"));
    QVERIFY(handler.opened.isEmpty());
}

QTEST_MAIN(TestWebEngineView)
#include "web_engine_view_on_pages.moc"
