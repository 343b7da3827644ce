// The kit's pieces for scrolling pages, sheets, pictures and page stacks: flow layout, cross-fade,
// QR code, image from a URL, pull-to-refresh, sheet list drags and the refusable pop (the back
// control and Escape ask the page).

#include "support/gate.h"
#include "support/test_helpers.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/cross_fade.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overflow_layer.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/sheet_scroll_area.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/soft_shadow.h"
#include "ui/kit/tv_tap.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/top_bar.h"
#include "ui/widgets/url_image.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

#include <qrencode.h>

using namespace std::chrono_literals;

namespace {

// Made without a parent, so the caller has to put it into a layout or under a widget that will own
// it. The fixed size leaves a layout no room to stretch or squeeze it.
QWidget* block(QSize size)
{
    auto* w = new QWidget;
    w->setFixedSize(size);
    return w;
}

// Sends the moves of a drag to `target` (which holds the press) the way the pointer would.
void dragOn(QWidget* target, QPoint from, const QList<int>& steps)
{
    // The steps are distances, not positions: from y = 30, steps {10, 40} give moves at y = 40 and
    // y = 80. The release comes where the last move ended.
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QPoint at = from;
    for (int dy : steps) {
        at += QPoint(0, dy);
        // Moves name no button of their own and report the left one as held. They go straight to
        // `target` even when the point has left it, as they do for a widget that holds the press.
        // The global position is worked out anew for each step, so it stays right when the target
        // itself is moved by the drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::LeftButton,
            Qt::NoModifier);
        QCoreApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, {}, at);
}

// A window that counts the Escape presses that reach it.
class EscapeCounter final : public QWidget {
public:
    // Read by the test after each Escape: zero means that something inside the window took the
    // key.
    int escapes = 0;

protected:
    // A key press travels up from the focused widget through its parents until one accepts it, so
    // this runs only for keys that everything below has ignored.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
};

// Answers by path: a picture, a missing page, text, a body over the cap (announced or not), an
// endless body and redirects. Counts the connections it took.
class ImageServer final : public QObject {
public:
    // `cap` is the byte limit that the tested image is given too. It sizes the body that is one
    // byte too long.
    explicit ImageServer(qint64 cap)
        : cap_(cap)
    {
        // Encoded once and kept as PNG bytes for every picture reply. The odd proportions (32 ×
        // 16) let a test recognise the decoded picture by its size.
        QImage img(32, 16, QImage::Format_RGB32);
        img.fill(Qt::red);
        QBuffer b(&png_);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        // One signal can stand for several waiting connections, so the loop takes them until none
        // is left.
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                // The socket is the context object, so the handler goes away with it. The
                // `disconnected` line below then deletes the socket, and with it any timer it
                // owns.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { answer(s); });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and `url()` asks for it afterwards.
        // Test runs side by side do not collide.
        QVERIFY(server_.listen(QHostAddress::LocalHost));
    }
    QString url(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
    }
    // Counted when a connection is accepted, before its request is read. Zero therefore proves
    // that an address was turned down without touching the network.
    int connections = 0;

private:
    // Takes what has arrived as one whole request, which holds for the short GETs sent here, and
    // picks the reply by path alone.
    void answer(QTcpSocket* s)
    {
        const QByteArray request = s->readAll();
        // The second word of the request line: "GET /ok.png HTTP/1.1" gives "/ok.png". With fewer
        // than two words the value is empty and falls through to the 404 at the end.
        const QByteArray path = request.split(' ').value(1);
        // `head` must end with a line break, as the length header is appended to it directly. The
        // length comes from the body itself, so the two cannot disagree.
        auto reply = [s](const QByteArray& head, const QByteArray& body) {
            s->write(
                head + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the written bytes have gone out, so a large body is not cut short.
            s->disconnectFromHost();
        };
        // The redirects differ in where they lead: another scheme, a local file, or a path on this
        // same server, which the client resolves against the address it asked for. The oversized
        // reply is `cap_` + 1 bytes, 65537 for a cap of 64 KiB, and says so in its header.
        if (path == "/ok.png")
            reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n", png_);
        else if (path == "/text")
            reply("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n", "not a picture");
        else if (path == "/missing.png")
            reply("HTTP/1.1 404 Not Found\r\n", "");
        else if (path == "/to-ftp")
            reply("HTTP/1.1 302 Found\r\nLocation: ftp://127.0.0.1/ok.png\r\n", "");
        else if (path == "/to-file")
            reply("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\n", "");
        else if (path == "/to-ok")
            reply("HTTP/1.1 302 Found\r\nLocation: /ok.png\r\n", "");
        else if (path == "/announced-big")
            reply("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n", QByteArray(cap_ + 1, 'x'));
        else if (path == "/endless") {
            // No length: the body ends when the server closes, which it never does by itself.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n");
            // A child of the socket, so the pumping stops when the client hangs up and the socket
            // is deleted.
            auto* pump = new QTimer(s);
            QObject::connect(pump, &QTimer::timeout, s, [s] {
                // Adds 64 KiB only while less than 256 KiB waits to be sent. A client that stops
                // reading therefore leaves under 320 KiB queued instead of filling memory.
                if (s->bytesToWrite() < 256 * 1024)
                    s->write(QByteArray(64 * 1024, 'x'));
            });
            pump->start(1);
        } else
            reply("HTTP/1.1 404 Not Found\r\n", "");
    }

    QTcpServer server_;
    QByteArray png_;
    qint64 cap_;
};

} // namespace

// Qt Test runs the private slots one after another. A slot whose name ends in `_data` is no test:
// it fills the rows for the slot of the same name, which then runs once per row. The tests build
// their own windows and share only `folders_`, which lives for the whole run.
class TestKitPieces : public QObject {
    Q_OBJECT

private slots:
    void flowLayoutWraps_data();
    void flowLayoutWraps();
    void flowLayoutGrowsItsContainer();
    void crossFadeOfAShownWidget();
    void crossFadeOverAnOpaqueWidget();
    void crossFadeOfAHiddenWidgetJustChanges();
    void crossFadeEndsWhenTheWidgetGoes();
    void qrCodeDrawsTheEncodedModules_data();
    void qrCodeDrawsTheEncodedModules();
    void qrCodeTooLongShowsThePlaceholder();
    void urlImage_data();
    void urlImage();
    void urlImageStopsReadingAtTheCap();
    void pullPastThresholdRefreshesOnce();
    void pullIgnored_data();
    void pullIgnored();
    void sheetListHandsItsDragToTheSheet();
    void sheetListDraggedDownClosesTheSheet();
    void refusedPopKeepsThePage();
    void userBackAsksThePage_data();
    void userBackAsksThePage();
    void cardGlowPaintsPastItsEdge();
    void shadowUnderAScaleHasNoSeam();
    void longerShadowRepeatsItsMiddle_data();
    void longerShadowRepeatsItsMiddle();
    void shadowUnderAClipMatchesItsWholePaint_data();
    void shadowUnderAClipMatchesItsWholePaint();
    void snackActionRunsOnceAndDismisses_data();
    void snackActionRunsOnceAndDismisses();
    void persistentSnackStaysPastItsTime();
    void snackActionGivesWay();

private:
    // The services the kit reaches through the root.
    tst::TempFolders folders_;
};

// n items in a row need 100n + 8(n − 1) pixels. All five need 532, so 600 holds them in one row
// and the fourth starts at 3 × 108 = 324.
void TestKitPieces::flowLayoutWraps_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QPoint>("fourth");
    // Five 100 × 30 items, 8 apart both ways.
    QTest::newRow("one row") << 600 << 1 << QPoint(324, 0);
    // 3 × 100 + 2 × 8 = 316. No gap is counted after the last item, or this width would already
    // wrap at two.
    QTest::newRow("exact fit of three") << 316 << 2 << QPoint(0, 38);
    // One pixel less leaves two a row, in rows of 2, 2 and 1. The fourth item is then second in
    // the second row: x = 108, y = 30 + 8 = 38.
    QTest::newRow("one short of three") << 315 << 3 << QPoint(108, 38);
    QTest::newRow("one a row") << 100 << 5 << QPoint(0, 114);
    // An item wider than the layout still gets a row of its own. The fourth lands at 3 × 38 = 114,
    // as it does at a width of 100.
    QTest::newRow("narrower than an item") << 60 << 5 << QPoint(0, 114);
}

// Asks the layout for its row count and height at a width first, then places the items for real,
// so the prediction and the placement are held to the same numbers.
void TestKitPieces::flowLayoutWraps()
{
    QFETCH(int, width);
    QFETCH(int, rows);
    QFETCH(QPoint, fourth);
    QWidget host;
    auto* flow = new FlowLayout(&host, 8, 8);
    // Fixed-size blocks make the arithmetic exact.
    QList<QWidget*> items;
    for (int i = 0; i < 5; ++i) {
        QWidget* b = block({100, 30});
        items << b;
        flow->addWidget(b);
    }
    QCOMPARE(flow->rowCount(width), rows);
    // Gaps lie only between rows: three rows make 3 × 30 + 2 × 8 = 106.
    QCOMPARE(flow->heightForWidth(width), rows * 30 + (rows - 1) * 8);
    // The host is never shown, so the geometry is set by hand rather than left to a layout pass.
    flow->setGeometry(QRect(0, 0, width, flow->heightForWidth(width)));
    QCOMPARE(items[3]->pos(), fourth);
    QCOMPARE(items[0]->pos(), QPoint(0, 0));
    // A hidden item takes no room.
    items[0]->hide();
    QCOMPARE(flow->rowCount(600), 1);
}

// Checks that the height which follows from the width reaches the outer layout, so a container of
// wrapping items grows when its window narrows.
void TestKitPieces::flowLayoutGrowsItsContainer()
{
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    // Without margins the container is as wide as the window, so the widths below can be reckoned
    // from the window's size.
    col->setContentsMargins(0, 0, 0, 0);
    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips, 8, 8);
    for (int i = 0; i < 6; ++i)
        flow->addWidget(block({90, 30}));
    col->addWidget(chips);
    // The stretch takes the spare height. Otherwise the container could be given more than its
    // rows need.
    col->addStretch(1);
    // Six items need 6 × 90 + 5 × 8 = 580 pixels and fit in 700. At 300 three fit (286) and a
    // fourth would need 384, so the height becomes 2 × 30 + 8 = 68.
    window.resize(700, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(chips->height(), 30);
    window.resize(300, 400);
    // Three a row at 300: two rows.
    QTRY_COMPARE(chips->height(), 68);
}

// Follows one fade from start to finish. The ten seconds keep it from ending by itself, so each
// state can be checked at leisure and progress is set by hand.
void TestKitPieces::crossFadeOfAShownWidget()
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("before"), &window);
    label->setGeometry(10, 10, 120, 30);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    CrossFade::run(
        label, [label] { label->setText(QStringLiteral("after")); }, 10s);
    // The change is made at once; the old picture fades above it, the widget fades in.
    QCOMPARE(label->text(), QStringLiteral("after"));
    CrossFade* fade = CrossFade::runningOver(label);
    QVERIFY(fade);
    // The picture is a sibling laid over the label, not its child. An opacity effect covers a
    // widget's children too, so as a child the old picture would be faded along with the new
    // content.
    QCOMPARE(fade->parentWidget(), &window);
    QCOMPARE(fade->geometry(), label->geometry());
    // For as long as the fade runs, clicks must still reach the widget under the picture.
    QVERIFY(fade->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
    QVERIFY(effect);
    fade->setProgressForTesting(0.25);
    // The new content's opacity is the progress itself: a quarter of the way in, it stands at
    // 0.25.
    QCOMPARE(effect->opacity(), 0.25);
    // It follows the widget.
    label->move(40, 50);
    QCOMPARE(fade->geometry(), label->geometry());

    // A second change finishes the first and starts from the screen as it is.
    CrossFade::run(
        label, [label] { label->setText(QStringLiteral("again")); }, 10s);
    CrossFade* second = CrossFade::runningOver(label);
    // The second change has to come with a fade object of its own rather than reuse the one it cut
    // short.
    QVERIFY(second && second != fade);
    second->finish();
    // Finishing takes effect at once: no fade is registered and the label has lost its effect. The
    // fade objects themselves may be deleted a little later, hence the wait on the last line.
    QVERIFY(!CrossFade::runningOver(label));
    QCOMPARE(label->graphicsEffect(), nullptr);
    QTRY_VERIFY(window.findChildren<CrossFade*>().isEmpty());
}

// With both layers at half strength the cover would be 0.5 + 0.5 × 0.5 = 0.75, and a quarter of
// the background would shine through midway.
void TestKitPieces::crossFadeOverAnOpaqueWidget()
{
    // The new content stays at full strength under the fading picture: fading both would dim it.
    QWidget window;
    auto* panel = new QLabel(QStringLiteral("before"), &window);
    // A widget that fills its own background hides what is behind it. That is what sets this case
    // apart from the plain label of the test before.
    panel->setAutoFillBackground(true);
    panel->setGeometry(10, 10, 120, 30);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CrossFade::run(
        panel, [panel] { panel->setText(QStringLiteral("after")); }, 10s);
    QVERIFY(CrossFade::runningOver(panel));
    // A missing effect means that the panel is painted at full opacity while the old picture above
    // it fades.
    QCOMPARE(panel->graphicsEffect(), nullptr);
    CrossFade::runningOver(panel)->finish();
}

// The window is never shown, so there is no picture on screen to fade from. The change must still
// be made, and made before `run` returns, as the flag is read on the next line.
void TestKitPieces::crossFadeOfAHiddenWidgetJustChanges()
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("before"), &window);
    bool changed = false;
    CrossFade::run(label, [&] { changed = true; });
    QVERIFY(changed);
    QVERIFY(!CrossFade::runningOver(label));
    QVERIFY(window.findChildren<CrossFade*>().isEmpty());
}

// Covers the two ways a widget can leave during a fade: hidden, when it may come back, and
// deleted.
void TestKitPieces::crossFadeEndsWhenTheWidgetGoes()
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("before"), &window);
    label->setGeometry(0, 0, 100, 30);
    window.resize(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    CrossFade::run(
        label, [label] { label->setText(QStringLiteral("after")); }, 10s);
    // A guarded pointer turns null when the fade is destroyed. A plain one could not be asked that
    // afterwards.
    QPointer<CrossFade> fade = CrossFade::runningOver(label);
    QVERIFY(fade);
    label->hide();
    QTRY_VERIFY(fade.isNull());

    // The same label has to accept a new fade after the hidden one ended.
    label->show();
    CrossFade::run(
        label, [label] { label->setText(QStringLiteral("third")); }, 10s);
    fade = CrossFade::runningOver(label);
    QVERIFY(fade);
    // Deleted while its fade is running, which must end without using the label again.
    delete label;
    QTRY_VERIFY(fade.isNull());
}

// The texts differ in how much they encode. The long one is 430 bytes and needs far more modules
// in the same 200 pixels, so each is drawn smaller. The last one is encoded by its UTF-8 bytes,
// which outnumber its characters.
void TestKitPieces::qrCodeDrawsTheEncodedModules_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("bot link") << QStringLiteral("https://t.me/quorvi_bot?start=login_5f2c9a1e");
    QTest::newRow("long link") << QStringLiteral("https://quorvi.cloud/tg?token=") + QString(400, u'a');
    QTest::newRow("non-ASCII") << QStringLiteral("曜禾云加速 · 登录");
}

// Checks the view twice against the library's own result: by its answers for each module and by
// the pixels it paints.
void TestKitPieces::qrCodeDrawsTheEncodedModules()
{
    QFETCH(QString, text);
    QrCodeView view;
    QCOMPARE(view.size(), QSize(200, 200));
    view.setText(text);
    QVERIFY(view.hasCode());

    // The same modules as the library gives for the text's UTF-8 bytes.
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets the library take the smallest code that fits. The error correction level has
    // to be the view's own, or the size and the pattern would differ without either being wrong.
    QRcode* code = QRcode_encodeData(
        int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M);
    QVERIFY(code);
    QCOMPARE(view.moduleCount(), code->width);

    // Drawn as whole-pixel modules inside a white margin that leaves the reader its quiet zone.
    const QRect area = view.codeRect();
    const int module = area.width() / view.moduleCount();
    QVERIFY(module >= 1);
    // A width that is an exact multiple of the module count means that no module is stretched by a
    // fraction of a pixel.
    QCOMPARE(area.width(), module * view.moduleCount());
    QVERIFY(area.left() >= QrCodeView::margin && area.top() >= QrCodeView::margin);
    QImage img(view.size(), QImage::Format_ARGB32);
    // Starts clear, so the corners that the view leaves unpainted can be told from its white.
    img.fill(Qt::transparent);
    view.render(&img);
    int wrong = 0;
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of each byte tells dark from light. The other bits carry details
            // about the module's role and have to be masked off.
            const bool dark = code->data[y * code->width + x] & 1;
            QCOMPARE(view.isDark(x, y), dark);
            // Samples the middle of the module, away from its borders: with modules of 4 pixels, 2
            // pixels in from the left and top.
            const QColor c
                = img.pixelColor(area.left() + x * module + module / 2, area.top() + y * module + module / 2);
            if ((c.lightness() < 128) != dark)
                ++wrong;
        }
    // The caller owns what the library returns and must give it back through the library's own
    // function.
    QRcode_free(code);
    QCOMPARE(wrong, 0);
    // White inside, rounded corners outside.
    QCOMPARE(img.pixelColor(5, 100), QColor(Qt::white));
    QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
}

// Walks one view through waiting, a code, a text too long and an empty text. Even the largest code
// holds only 2331 bytes at level M, so 4000 must fail, and failing brings the placeholder back
// rather than leaving the earlier code up.
void TestKitPieces::qrCodeTooLongShowsThePlaceholder()
{
    QrCodeView view;
    auto* spinner = new QLabel(QStringLiteral("…"));
    view.setPlaceholder(spinner);
    // A child counts as visible only when its parents are shown, so the placeholder checks need
    // the view on screen.
    view.show();
    QVERIFY(spinner->isVisible());
    view.setText(QStringLiteral("https://t.me/quorvi_bot"));
    QVERIFY(view.hasCode());
    QVERIFY(!spinner->isVisible());
    // Beyond what any code holds at level M.
    view.setText(QString(4000, u'x'));
    QVERIFY(!view.hasCode());
    QVERIFY(spinner->isVisible());
    view.setText(QString());
    QVERIFY(!view.hasCode());
    QVERIFY(spinner->isVisible());
}

// A url that starts with a slash is a path on the local server; others are used as they stand.
// `asksTheServer` tells an address refused up front from one that failed after the request. Qt
// Test turns the plain literals into strings for the first column.
void TestKitPieces::urlImage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<bool>("asksTheServer");
    QTest::newRow("picture") << "/ok.png" << true << true;
    QTest::newRow("redirect to a picture") << "/to-ok" << true << true;
    QTest::newRow("missing") << "/missing.png" << false << true;
    QTest::newRow("not a picture") << "/text" << false << true;
    QTest::newRow("announced over the cap") << "/announced-big" << false << true;
    // The first address is fine and the server is asked. The refusal has to come at the redirect,
    // so the scheme must be checked again there.
    QTest::newRow("redirect to ftp") << "/to-ftp" << false << true;
    QTest::newRow("redirect to a file") << "/to-file" << false << true;
    QTest::newRow("file") << "file:///etc/hostname" << false << false;
    // Carries its content in the address itself and must be refused all the same, without a
    // request.
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=" << false << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1/ok.png" << false << false;
    QTest::newRow("relative") << "ok.png" << false << false;
    QTest::newRow("no host") << "http:///ok.png" << false << false;
}

// One path for every row: set the address, wait for either final state, then compare the outcome
// with the row.
void TestKitPieces::urlImage()
{
    QFETCH(QString, url);
    QFETCH(bool, shown);
    QFETCH(bool, asksTheServer);
    ImageServer server(64 * 1024);
    UrlImage image;
    // The same limit as the server's, so its oversized reply is over by exactly one byte.
    image.setMaxBytes(64 * 1024);
    image.setImageHeight(140);
    auto* gap = new QWidget;
    // The fallback is 20 high and the picture 140, so the widget's height alone tells which of
    // them is in place.
    gap->setFixedHeight(20);
    image.setFallback(gap);
    image.resize(300, 140);
    image.show();
    image.setUrl(QUrl(url.startsWith(u'/') ? server.url(url) : url));
    // Waits for any ending, not for the expected one, so a wrong outcome fails on the next line
    // instead of running into the timeout.
    QTRY_VERIFY(image.state() == UrlImage::State::shown || image.state() == UrlImage::State::failed);
    QCOMPARE(image.state() == UrlImage::State::shown, shown);
    QCOMPARE(server.connections > 0, asksTheServer);
    if (shown) {
        QCOMPARE(image.image().size(), QSize(32, 16));
        QCOMPARE(image.height(), 140);
        QVERIFY(!gap->isVisible());
    } else {
        // The fallback takes the image's place, at its own height.
        QVERIFY(image.image().isNull());
        QVERIFY(gap->isVisible());
        QCOMPARE(image.height(), 20);
    }
}

// An endless body announces no length, so it cannot be refused by its header. The limit has to be
// enforced on the bytes as they arrive.
void TestKitPieces::urlImageStopsReadingAtTheCap()
{
    const qint64 cap = 64 * 1024;
    ImageServer server(cap);
    UrlImage image;
    image.setMaxBytes(cap);
    QSignalSpy states(&image, &UrlImage::stateChanged);
    image.setUrl(QUrl(server.url(QStringLiteral("/endless"))));
    // No event has been handled since the address was set, so nothing can have arrived yet.
    QCOMPARE(image.state(), UrlImage::State::loading);
    QTRY_COMPARE(image.state(), UrlImage::State::failed);
    // Shows that the failure came from reading the body and not from a refused connection.
    QVERIFY(image.bytesRead() > 0);
    // One byte past the limit is enough to know that the body is too long: at most 65537 bytes are
    // read for a cap of 65536.
    QVERIFY(image.bytesRead() <= cap + 1);
    // A later address replaces the failed one.
    image.setUrl(QUrl(server.url(QStringLiteral("/ok.png"))));
    QTRY_COMPARE(image.state(), UrlImage::State::shown);
}

// A gate holds the refresh open, so the test decides how long it runs and can pull again in the
// meantime.
void TestKitPieces::pullPastThresholdRefreshesOnce()
{
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    auto* content = new QWidget;
    // Taller than the 500-pixel window, so the area can really scroll and is at its top when the
    // drag starts.
    content->setMinimumHeight(1200);
    auto* tapped = new TvTap(new QLabel(QStringLiteral("card")), content);
    int taps = 0;
    tapped->setOnTap([&] { ++taps; });
    tapped->setGeometry(20, 20, 200, 60);
    area->setWidget(content);
    // The refresh below suspends on this gate's signal and goes on only after `open()`. The gate
    // and the counter are captured by reference and have to outlive it.
    tst::Gate gate;
    int refreshes = 0;
    auto* pull = new PullToRefresh(area, [&]() -> QCoro::Task<> {
        ++refreshes;
        co_await qCoro(&gate, &tst::Gate::opened);
    });
    col->addWidget(pull);
    window.resize(400, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy finished(pull, &PullToRefresh::refreshFinished);

    // Dragging down from the card: the pull takes the drag, the card does not run its tap.
    dragOn(tapped, {100, 30}, {10, 40, 60, 60, 60});
    // The drag began on the card and covered 230 pixels downwards. Its release must not count as a
    // tap.
    QCOMPARE(taps, 0);
    QCOMPARE(refreshes, 1);
    QVERIFY(pull->refreshing());
    // Pulls during the refresh start nothing.
    dragOn(tapped, {100, 30}, {10, 100, 100});
    // The same attempt without the mouse, through the calls that move and let go of the pull, to
    // show that the block does not depend on how the pull is made.
    pull->pullBy(200);
    pull->release();
    QCOMPARE(refreshes, 1);
    gate.open();
    // The count stayed at one while the refresh was held, and opening the gate ends that one run:
    // the finish is reported once.
    QTRY_COMPARE(finished.size(), 1);
    QVERIFY(!pull->refreshing());
    // The end of the refresh and the return of the pull to zero need not fall together, hence the
    // wait.
    QTRY_COMPARE(pull->pull(), 0.0);
    // A plain tap still taps.
    QTest::mouseClick(tapped, Qt::LeftButton, {}, {100, 30});
    QCOMPARE(taps, 1);
}

// The steps add up to 50, to 20 after a peak of 220, to 310 and to −210. The second row shows that
// the distance at release decides, not the furthest point reached.
void TestKitPieces::pullIgnored_data()
{
    QTest::addColumn<bool>("scrolled");
    QTest::addColumn<QList<int>>("steps");
    QTest::newRow("short of the threshold") << false << QList<int> {10, 20, 20};
    QTest::newRow("past it and back") << false << QList<int> {10, 150, 60, -200};
    QTest::newRow("not at the top") << true << QList<int> {10, 100, 100, 100};
    QTest::newRow("upwards") << false << QList<int> {-10, -100, -100};
}

void TestKitPieces::pullIgnored()
{
    QFETCH(bool, scrolled);
    QFETCH(QList<int>, steps);
    QWidget window;
    auto* col = new QVBoxLayout(&window);
    auto* area = new QScrollArea;
    auto* content = new QWidget;
    content->setMinimumHeight(1200);
    area->setWidgetResizable(true);
    area->setWidget(content);
    int refreshes = 0;
    auto* pull = new PullToRefresh(area, [&]() -> QCoro::Task<> {
        ++refreshes;
        // Makes the lambda a coroutine, which its return type needs. It ends at once, since only
        // the count matters here.
        co_return;
    });
    col->addWidget(pull);
    window.resize(400, 500);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Set after the window is shown. Before the layout has run, the bar has no range for this
    // value and would clamp it.
    if (scrolled)
        area->verticalScrollBar()->setValue(200);
    dragOn(content, {100, 100}, steps);
    QCOMPARE(refreshes, 0);
    // A pull that was given up has to go back to zero too, not stay where it was let go.
    QTRY_COMPARE(pull->pull(), 0.0);
}

// One drag is shared between sheet and list, and the order of sharing depends on the direction. A
// window 600 high makes the numbers simple: the sheet opens at 300 and may rise to 0.9 × 600 =
// 540.
void TestKitPieces::sheetListHandsItsDragToTheSheet()
{
    QWidget window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = new SheetScrollArea;
    auto* rows = new QWidget;
    rows->setMinimumHeight(2000);
    list->setWidget(rows);
    auto t = BottomSheet::open<bool>(&window, list);
    auto* sheet = window.findChild<BottomSheet*>();
    // Waits until the sheet has reached its opening height. A drag before that would start from an
    // unknown extent.
    QTRY_COMPARE(sheet->geometry().height(), 300);
    QScrollBar* bar = list->verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    // Up: the sheet rises to its maximum first, then the list scrolls.
    dragOn(rows, {200, 200}, {-10, -100, -100, -100, -100});
    // The upward drag is 410 pixels long and the sheet needs 240 of them to reach its maximum.
    // What is left over goes to the list.
    QCOMPARE(sheet->extent(), 0.9);
    QVERIFY(bar->value() > 0);
    // Down: the list goes back to its top before the sheet lowers.
    const int scrolled = bar->value();
    // Adds up to exactly the distance scrolled: 10 + (scrolled − 10). The list reaches its top
    // with nothing left over, so the sheet must not have moved.
    dragOn(rows, {200, 200}, {10, scrolled - 10});
    QCOMPARE(bar->value(), 0);
    QCOMPARE(sheet->extent(), 0.9);
    sheet->close();
    // The sheet's task ends when it closes. Awaiting it lets that happen before the window is
    // destroyed.
    tst::await(std::move(t));
}

// The list is at its top, so a downward drag goes to the sheet from the start: 190 pixels, against
// a height of 300.
void TestKitPieces::sheetListDraggedDownClosesTheSheet()
{
    QWidget window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = new SheetScrollArea;
    auto* rows = new QWidget;
    rows->setMinimumHeight(2000);
    auto* node = new TvTap(new QLabel(QStringLiteral("node")), rows);
    int taps = 0;
    node->setOnTap([&] { ++taps; });
    node->setGeometry(10, 10, 300, 60);
    list->setWidget(rows);
    auto t = BottomSheet::open<bool>(&window, list);
    auto* sheet = window.findChild<BottomSheet*>();
    QTRY_COMPARE(sheet->geometry().height(), 300);
    // A drag that starts on a node moves the sheet, not the node, and below its minimum closes it.
    dragOn(node, {100, 30}, {10, 60, 60, 60});
    QCOMPARE(taps, 0);
    // Closed by the drag and not by an answer, so the task gives no value.
    QCOMPARE(tst::await(std::move(t)), std::nullopt);
}

// `maybePop` asks the page's guard and `pop` does not. The test goes through a guard that gives
// way in the end, one that never does, and one taken away again.
void TestKitPieces::refusedPopKeepsThePage()
{
    QWidget window;
    auto* nav = new Navigator(&window);
    window.resize(400, 300);
    nav->resize(400, 300);
    nav->setRoot(new QWidget);
    window.show();
    // The root page alone cannot be popped. False therefore means either that nothing can go or
    // that the page refused.
    QVERIFY(!nav->maybePop());

    // The browser: back goes through its history before the page closes.
    auto* browser = new QWidget;
    int history = 2;
    // True lets the page go. With a history of 2 the guard refuses twice, counting down to 1 and
    // 0, and the third request finds nothing left and is allowed.
    Navigator::setPopGuard(browser, [&] {
        if (history == 0)
            return true;
        --history;
        return false;
    });
    auto task = nav->push<int>(browser, PageTransition::none());
    QVERIFY(!nav->maybePop());
    QVERIFY(!nav->maybePop());
    QCOMPARE(nav->currentPage(), browser);
    QCOMPARE(history, 0);
    QVERIFY(nav->maybePop());
    // A page popped by going back gives no value, although the push asked for an int.
    QCOMPARE(tst::await(std::move(task)), std::nullopt);
    QCOMPARE(nav->depth(), 1);

    // The page's own closing is never refused; a removed guard refuses nothing.
    auto* page = new QWidget;
    Navigator::setPopGuard(page, [] { return false; });
    auto second = nav->push<int>(page, PageTransition::none());
    QVERIFY(!nav->maybePop());
    // Passes over the guard that has just refused, and hands 7 to whoever awaits the push.
    QVERIFY(nav->pop(7));
    QCOMPARE(tst::await(std::move(second)), std::optional<int>(7));
    auto* third = new QWidget;
    Navigator::setPopGuard(third, [] { return false; });
    // An empty function takes the guard away, so the next request succeeds.
    Navigator::setPopGuard(third, {});
    auto last = nav->push(third, PageTransition::none());
    QVERIFY(nav->maybePop());
    tst::await(std::move(last));
}

void TestKitPieces::userBackAsksThePage_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("allowed");
    // Three ways of going back times two answers make six rows. The format string puts the way
    // into each row's name.
    for (const char* how : {"back control", "Escape in a field", "Escape on a page without controls"}) {
        QTest::addRow("%s, refused", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, allowed", how) << QString::fromLatin1(how) << true;
    }
}

// Every way back has to ask the guard exactly once, and an Escape that was asked about must not
// reach the window as well.
void TestKitPieces::userBackAsksThePage()
{
    QFETCH(QString, how);
    QFETCH(bool, allowed);
    EscapeCounter window;
    auto* nav = new Navigator(&window);
    window.resize(400, 300);
    nav->resize(400, 300);
    nav->setRoot(new QWidget);
    window.show();
    // The keyboard focus read below exists only in an active window; being shown is not enough.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // Stays null for the two Escape rows, which is how the code below tells them from the back
    // control. The page without controls gets only an empty layout.
    TopBar* bar = nullptr;
    if (how == u"back control") {
        bar = new TopBar(QStringLiteral("套餐"));
        layout->addWidget(bar);
    } else if (how == u"Escape in a field") {
        layout->addWidget(new QLineEdit);
    }
    int asked = 0;
    Navigator::setPopGuard(page, [&] {
        ++asked;
        return allowed;
    });
    auto pushed = nav->push(page, PageTransition::none());
    if (bar) {
        // The control may appear only once the page is on the stack, so the click waits for it.
        QTRY_VERIFY(bar->backButton()->isVisible());
        QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    } else {
        QWidget* focus = QApplication::focusWidget();
        QVERIFY(focus);
        // The push must have moved the focus into the new page, or to the navigator when the page
        // has nothing to take it. Otherwise Escape would go to the page below.
        QVERIFY(page->isAncestorOf(focus) || focus == nav);
        QTest::keyClick(focus, Qt::Key_Escape);
    }
    QCOMPARE(asked, 1);
    // The root and the pushed page make a depth of 2; an allowed pop leaves the root.
    QCOMPARE(nav->depth(), allowed ? 1 : 2);
    // A refused pop was answered by the page: the Escape goes no further.
    QCOMPARE(window.escapes, 0);
    // A refused page is still open and its task still waits. This closes it past the guard, as the
    // await below would otherwise never end.
    if (!allowed)
        QVERIFY(nav->pop());
    tst::await(std::move(pushed));

    // On the root page Escape is left to the window.
    QWidget* focus = QApplication::focusWidget();
    // Closing the page may leave nothing focused; the key then goes to the navigator.
    QTest::keyClick(focus ? focus : nav, Qt::Key_Escape);
    // The counter stood at zero until now, so this one press is the one that came through.
    QCOMPARE(window.escapes, 1);
    QCOMPARE(nav->depth(), 1);
}

// A widget cannot paint outside its own rectangle, so the glow lives on a separate layer in the
// parent. The test follows that layer as the card moves, hides, is deleted and sits inside a
// wrapper.
void TestKitPieces::cardGlowPaintsPastItsEdge()
{
    QWidget window;
    // On black, the glow's colour is the only thing that can tint the sampled pixel.
    window.setAutoFillBackground(true);
    window.setPalette(QPalette(Qt::black));
    auto* card = new AnimatedCard(new QLabel(QStringLiteral("plan")), [] {});
    // Added to its parent after it was made: the layer follows it there.
    card->setParent(&window);
    card->setGeometry(60, 40, 240, 100);
    window.resize(360, 220);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Searches the direct children only, which proves that the layer lies beside the card and not
    // inside it.
    auto* layer = window.findChild<OverflowLayer*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(layer);
    QVERIFY(layer->active());
    QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    const int reach = AnimatedCard::haloReach;
    QCOMPARE(layer->geometry(), card->geometry().adjusted(-reach, -reach, reach, reach));
    card->move(70, 50);
    QCOMPARE(layer->geometry(), card->geometry().adjusted(-reach, -reach, reach, reach));
    // Pressed, the gold shadow shows below the card's own widget.
    QTest::mousePress(card, Qt::LeftButton);
    // The press changes the scale gradually, so the picture is taken once it has reached its final
    // value.
    QTRY_COMPARE(card->scale(), 1.02);
    const QImage img = window.grab().toImage();
    // The card's last row is y = 149 and the sample is taken at 155. Growing by 2 % about the
    // centre adds just one pixel below, so the sample lies clear of the card itself.
    const QColor below = img.pixelColor(card->geometry().center().x(), card->geometry().bottom() + 6);
    // Outside the card's widget: black if the shadow were cut at its edge.
    QVERIFY2(below.red() > below.blue(), qPrintable(below.name()));
    QTest::mouseRelease(card, Qt::LeftButton);
    card->hide();
    QVERIFY(!layer->isVisible());
    delete card;
    // The old layer has to be gone before the next part, where the search for a layer would
    // otherwise find this one.
    QTRY_VERIFY(!window.findChild<OverflowLayer*>());

    // Inside a wrapper of its own size (an entrance animation) the glow goes to the wrapper's
    // parent, where there is room, and follows the wrapper's moves.
    auto* wrapper = new QWidget(&window);
    wrapper->setGeometry(60, 40, 240, 100);
    auto* wrapped = new AnimatedCard(
        new QLabel(QStringLiteral("plan")), [] {}, QMargins(20, 20, 20, 20), wrapper);
    // The card fills its wrapper, so a layer inside the wrapper would have no room for the glow.
    wrapped->setGeometry(wrapper->rect());
    wrapper->show();
    auto* outer = window.findChild<OverflowLayer*>(QString(), Qt::FindDirectChildrenOnly);
    QVERIFY(outer);
    QCOMPARE(outer->geometry(), wrapper->geometry().adjusted(-reach, -reach, reach, reach));
    wrapper->move(30, 60);
    QCOMPARE(outer->geometry(), wrapper->geometry().adjusted(-reach, -reach, reach, reach));
    // Only the wrapper is hidden, not the card. The layer is no child of either, so it has to
    // notice this by itself.
    wrapper->hide();
    QVERIFY(!outer->isVisible());
    wrapper->show();
    QVERIFY(outer->isVisible());
}

// A shadow put together from pieces can show lines where they meet once it is scaled. The factors
// cover no scaling, a pressed card's 1.02 and a less even one.
void TestKitPieces::shadowUnderAScaleHasNoSeam()
{
    for (qreal scale : {1.0, 1.02, 1.013}) {
        QImage img(400, 240, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        const QRectF box(60, 40, 280, 120);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter p(&img);
            // Scales about the centre of the box: moved to the origin, scaled, and moved back.
            p.translate(box.center());
            p.scale(scale, scale);
            p.translate(-box.center());
            kit::paintShadow(p, box, 22, {30, 0, {0, 8}, QColor(212, 175, 55, 64)});
        }
        // Along the flat stretch under the box the shadow is even: a seam shows as a step.
        const int y = int(box.bottom() * scale) + 4;
        // Starting from opposite ends, the first pixel sets both bounds. The row lies a few pixels
        // below the box, at y = 164, 167 and 166 for the three scales, and keeps 50 pixels away
        // from the rounded corners.
        int lo = 255, hi = 0;
        for (int x = 110; x <= 290; ++x) {
            const int a = qAlpha(img.pixel(x, y));
            lo = qMin(lo, a);
            hi = qMax(hi, a);
        }
        // Two steps of alpha are allowed for rounding. The test for more than zero keeps an empty
        // picture, which is perfectly even, from passing.
        QVERIFY2(hi > 0 && hi - lo <= 2, qPrintable(QStringLiteral("scale %1: %2..%3").arg(scale).arg(lo).arg(hi)));
    }
}

namespace {

// The glow of the rounded box `box` alone, on a clear picture of `size` at `dpr`.
QImage glowPicture(QSize size, qreal dpr, const QRectF& box, const kit::ShadowLook& look,
    const std::function<void(QPainter&)>& setUp = {})
{
    // Sized in device pixels: 520 × 340 at a ratio of 1.5 becomes 780 × 510. With the ratio set on
    // the image, callers go on drawing in logical coordinates.
    QImage img((QSizeF(size) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    // Runs before the shadow is painted, so a clip or transform set here applies to it.
    if (setUp)
        setUp(p);
    kit::paintShadow(p, box, 22, look);
    return img;
}

} // namespace

// `longer` counts logical pixels, so 65 at a ratio of 2 is 130 device pixels. The lengths fall on
// and just beside multiples of 64, where one piece ends and the next begins.
void TestKitPieces::longerShadowRepeatsItsMiddle_data()
{
    QTest::addColumn<bool>("across");
    QTest::addColumn<int>("longer");
    QTest::addColumn<qreal>("dpr");
    QTest::newRow("a pixel longer") << true << 1 << 1.0;
    QTest::newRow("a piece longer and one more") << true << 65 << 1.0;
    QTest::newRow("long") << true << 700 << 1.0;
    QTest::newRow("taller by two pieces") << false << 128 << 1.0;
    QTest::newRow("taller, odd") << false << 201 << 1.0;
    QTest::newRow("twice the pixels, longer") << true << 65 << 2.0;
    QTest::newRow("twice the pixels, taller") << false << 129 << 2.0;
}

void TestKitPieces::longerShadowRepeatsItsMiddle()
{
    // A box of its corners alone, then one longer along one side: the longer one's shadow is the
    // short one's with the middle row or column of its sides repeated, wherever a side is cut up.
    QFETCH(bool, across);
    QFETCH(int, longer);
    QFETCH(qreal, dpr);
    const kit::ShadowLook look {20, 0, {}, QColor(212, 175, 55, 51), true};
    // Corners only: twice the corner piece (2 × 32 of blur room and 22 of corner) less the room.
    const int side = 108;
    // The corner piece is 2 × 32 + 22 = 86 wide; two of them less the room of 64 give the side of
    // 108. The 50 pixels left free around the box are more than the 32 that the shadow reaches.
    const QPoint at(50, 50);
    auto picture = [&](int extra) {
        const QSize box = across ? QSize(side + extra, side) : QSize(side, side + extra);
        return glowPicture(box + QSize(100, 100), dpr, QRectF(at, box), look);
    };
    // Reads lines across the lengthened side, so the comparison below is the same for wide and for
    // tall boxes.
    auto column = [&](const QImage& img, int x) {
        // A column (or, down a side, a row) of device pixels.
        QList<QRgb> line;
        const int n = across ? img.height() : img.width();
        for (int i = 0; i < n; ++i)
            line << (across ? img.pixel(x, i) : img.pixel(i, x));
        return line;
    };
    const QImage shortOne = picture(0);
    // Two pixels longer than the corners alone, so it has the middle line that the shortest box
    // lacks.
    const QImage reference = picture(2);
    const QImage longOne = picture(longer);
    // Holds only for whole ratios, which are the only ones in the rows.
    const int d = int(dpr);
    // Where the side begins: the shadow's room, then the corner piece (in device pixels).
    const int sideStart = (at.x() - 32 + 86) * d;
    const QList<QRgb> middle = column(reference, sideStart);
    // Clear lines would equal each other too, so the reference has to contain some shadow.
    QVERIFY(std::any_of(middle.cbegin(), middle.cend(), [](QRgb c) { return qAlpha(c) > 0; }));
    const int length = (across ? longOne.width() : longOne.height());
    for (int x = 0; x < length; ++x) {
        QList<QRgb> expected;
        if (x < sideStart)
            expected = column(shortOne, x);
        else if (x < sideStart + longer * d)
            expected = middle;
        else
            expected = column(shortOne, x - longer * d);
        QVERIFY2(column(longOne, x) == expected, qPrintable(QStringLiteral("device pixel line %1").arg(x)));
    }
}

// The transform is 0 for none, 1 for a shift of half a pixel and 2 for a scale of 1.02 about the
// centre of the box.
void TestKitPieces::shadowUnderAClipMatchesItsWholePaint_data()
{
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<int>("transform");
    QTest::newRow("plain") << 1.0 << 0;
    QTest::newRow("moved half a pixel") << 1.0 << 1;
    QTest::newRow("scaled, as a pressed card") << 1.0 << 2;
    QTest::newRow("twice the pixels") << 2.0 << 0;
    QTest::newRow("a pixel and a half") << 1.5 << 0;
    QTest::newRow("twice the pixels, scaled") << 2.0 << 2;
}

void TestKitPieces::shadowUnderAClipMatchesItsWholePaint()
{
    // A glow repaints in small rectangles: each must come out as that part of a whole paint.
    QFETCH(qreal, dpr);
    QFETCH(int, transform);
    const QSize size(520, 340);
    const QRectF box(80, 70, 360, 190);
    const kit::ShadowLook look {27, -2, {}, QColor(212, 175, 55, 40), true};
    auto place = [transform, &box](QPainter& p) {
        if (transform == 1)
            p.translate(0.5, 0);
        if (transform == 2) {
            p.translate(box.center());
            p.scale(1.02, 1.02);
            p.translate(-box.center());
        }
    };
    const QImage whole = glowPicture(size, dpr, box, look, place);
    // The bounds are worked out for the box as given, so they can be compared only when nothing
    // moves or scales it.
    if (transform == 0) {
        // Nothing lies outside the bounds a breathing glow repaints, even at its faintest edge.
        kit::ShadowLook opaque = look;
        // At the glow's own alpha of 40 the faintest edge can round to zero and escape notice. At
        // 255 it shows.
        opaque.colour.setAlpha(255);
        const QImage full = glowPicture(size, dpr, box, opaque);
        // Drawn in by one pixel on each side, so the paint must stay inside with a little to
        // spare.
        const QRect bounds = kit::shadowBounds(box, look, dpr).adjusted(1, 1, -1, -1);
        for (int y = 0; y < full.height(); ++y)
            for (int x = 0; x < full.width(); ++x)
                if (qAlpha(full.pixel(x, y)) != 0)
                    QVERIFY2(bounds.contains(int(std::floor(x / dpr)), int(std::floor(y / dpr))),
                        qPrintable(QStringLiteral("pixel %1,%2 outside").arg(x).arg(y)));
    }
    // In logical coordinates, around a box that spans 80 to 440 across and 70 to 260 down. The
    // bottom strip, from 255 to 267, lies partly over the box and partly over the glow.
    const QList<QRect> parts {
        {200, 40, 50, 20}, // above the top side, across a piece's end
        {60, 50, 40, 40}, // at a corner
        {440, 120, 30, 60}, // beside the right side
        {90, 255, 340, 12}, // along the bottom side
        {0, 0, 30, 30}, // far from the box: nothing
    };
    for (const QRect& part : parts) {
        const QImage clipped = glowPicture(size, dpr, box, look, [&](QPainter& p) {
            // Set before the transform, so the clip stays the rectangle listed above and is not
            // shifted or scaled with the box.
            p.setClipRect(part);
            place(p);
        });
        // The same part in device pixels: {200, 40, 50, 20} at 1.5 starts at (300, 60) and
        // measures 75 × 30.
        const QRect devicePart((QPointF(part.topLeft()) * dpr).toPoint(), (QSizeF(part.size()) * dpr).toSize());
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                // The clip's edge pixels at a fractional ratio are shared with the outside.
                if (!devicePart.adjusted(1, 1, -1, -1).contains(x, y))
                    continue;
                QVERIFY2(clipped.pixel(x, y) == whole.pixel(x, y),
                    qPrintable(QStringLiteral("part %1,%2: pixel %3,%4").arg(part.x()).arg(part.y()).arg(x).arg(y)));
            }
    }
}

void TestKitPieces::snackActionRunsOnceAndDismisses_data()
{
    QTest::addColumn<bool>("onTheAction");
    QTest::newRow("click on the action") << true;
    QTest::newRow("click beside it") << false;
}

// A click anywhere on the bar dismisses it, but only one on the action runs the action. Both rows
// share every step except the place of the click.
void TestKitPieces::snackActionRunsOnceAndDismisses()
{
    QFETCH(bool, onTheAction);
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SnackBarHost* host = SnackBarHost::of(&window);
    int undone = 0;
    const QColor finance = QColor::fromRgb(0x2A2210);
    host->showAction(
        QStringLiteral("已删除 example.com"), {QStringLiteral("撤销"), [&] { ++undone; }}, nullptr, finance);
    QVERIFY(host->isShowing());
    QCOMPARE(host->currentActionLabel(), QStringLiteral("撤销"));
    QCOMPARE(host->currentBackground(), finance);
    const QRect action = host->actionRect();
    QVERIFY(!action.isEmpty());
    // The action sits in the right half, which keeps the other row's click at x = 20 well away
    // from it.
    QVERIFY(action.right() <= host->width() && action.left() > host->width() / 2);
    const QPoint at = onTheAction ? action.center() : QPoint(20, host->height() / 2);
    QTest::mouseClick(host, Qt::LeftButton, {}, at);
    // A second click while the bar fades out runs nothing more.
    QTest::mouseClick(host, Qt::LeftButton, {}, at);
    QCOMPARE(undone, onTheAction ? 1 : 0);
    QTRY_VERIFY(!host->isShowing());
    // With no bar up there is nothing to trigger: the call says so and the count below stays as it
    // was.
    QVERIFY(!host->triggerAction());
    QCOMPARE(undone, onTheAction ? 1 : 0);
    // A plain message keeps the kind's colour.
    host->showMessage(QStringLiteral("已复制"), 10s, SnackBarHost::Kind::error);
    // The colour given with the last bar belonged to that bar alone and must not carry over to the
    // next.
    QVERIFY(host->currentBackground().isValid() && host->currentBackground() != finance);
    host->clearAll();
}

// Proving that something does not vanish needs a clock. A plain message of the same 20 ms, on a
// window of its own, serves as one.
void TestKitPieces::persistentSnackStaysPastItsTime()
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SnackBarHost* host = SnackBarHost::of(&window);
    SnackBarHost::Message m;
    m.text = QStringLiteral("已删除 example.com");
    m.duration = 20ms;
    m.action = SnackBarHost::Action {QStringLiteral("撤销"), [] {}};
    m.persistent = true;
    host->showMessage(m);
    SnackBarHost::Message plain;
    plain.text = QStringLiteral("已复制");
    plain.duration = 20ms;
    // Shown alone, a plain message of the same time goes; the persistent one does not.
    auto* other = new QWidget;
    other->resize(600, 400);
    other->show();
    SnackBarHost* second = SnackBarHost::of(other);
    second->showMessage(plain);
    QTRY_VERIFY(!second->isShowing());
    // This bar was shown before the plain one, so its own 20 ms have passed as well by the time
    // the other is gone.
    QVERIFY(host->isShowing());
    QCOMPARE(host->currentText(), m.text);
    delete other;
    // The flag only takes away the time limit. Dismissing by hand still works.
    host->dismissCurrent();
    QTRY_VERIFY(!host->isShowing());
}

// An action bar has no end of its own, so the test covers what removes it: a newer message, or the
// end of the object it was tied to.
void TestKitPieces::snackActionGivesWay()
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SnackBarHost* host = SnackBarHost::of(&window);
    int undone = 0;
    // A newer message takes the place of one that would stay for good.
    host->showAction(QStringLiteral("已删除 a.com"), {QStringLiteral("撤销"), [&] { ++undone; }});
    host->showMessage(QStringLiteral("已删除 b.com"), 10s);
    // The first bar may need a moment to leave before the new text takes its place.
    QTRY_COMPARE(host->currentText(), QStringLiteral("已删除 b.com"));
    host->clearAll();

    // An action tied to a page goes with the page, shown or waiting, without running.
    auto* page = new QObject;
    host->showAction(QStringLiteral("已删除 c.com"), {QStringLiteral("撤销"), [&] { ++undone; }}, page);
    QVERIFY(host->isShowing());
    delete page;
    QTRY_VERIFY(!host->isShowing());
    auto* later = new QObject;
    host->showMessage(QStringLiteral("已保存"), 10s);
    // An ordinary timed message is showing, so the action waits its turn instead of replacing it.
    host->showAction(QStringLiteral("已删除 d.com"), {QStringLiteral("撤销"), [&] { ++undone; }}, later);
    QCOMPARE(host->waiting(), 1);
    delete later;
    // Checked without a wait: the entry leaves the queue while the object is being deleted.
    QCOMPARE(host->waiting(), 0);
    // Covers all three actions of this test: replaced, shown and waiting, none of them was run.
    QCOMPARE(undone, 0);
    host->clearAll();
}

// Provides a `main` with a QApplication, which widgets need. The include after it brings in the
// meta-object code for the test class, which is needed here because the class is declared in a
// source file and not in a header.
QTEST_MAIN(TestKitPieces)
#include "tst_kit_pieces.moc"
