// Renders the kit's pieces for scrolling pages, chips, pictures and messages, in Chinese and in
// English, to PNG files under the build's gallery-pieces folder for people to look at.

#include "core/async.h"
#include "l10n/app_localizations.h"
#include "l10n/locale_controller.h"
#include "support/gallery.h"
#include "support/gallery_test.h"
#include "support/test_helpers.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/cross_fade.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/pull_to_refresh.h"
#include "ui/kit/sheet_scroll_area.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/widgets/gradient_card.h"
#include "ui/widgets/qr_code_view.h"
#include "ui/widgets/url_image.h"
#include "ui/widgets/velor_loader.h"

#include <QApplication>
#include <QBuffer>
#include <QCoroTimer>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollArea>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

using tst::Gallery;
using tst::sample;
using tst::sampleText;

namespace {

// A chip as the order page shows a payment method.
QWidget* chip(const QString& name, bool selected)
{
    // The colour is given here and again in the style sheet, which has the last word on how the
    // label is drawn.
    auto* l = sampleText(name, 13, selected ? Theme::surface : Theme::text);
    l->setContentsMargins(16, 8, 16, 8);
    // A selected chip has surface text on gold with a gold border, any other has normal text on
    // the deep colour with an outline. The three names are passed to one arg() call, which fills
    // %1 to %3 in a single pass. name() gives #rrggbb and so drops any transparency.
    l->setStyleSheet(
        QStringLiteral("color: %1; background: %2; border: 1px solid %3; border-radius: 17px;")
            .arg((selected ? Theme::surface : Theme::text).name(), (selected ? Theme::gold : Theme::deep).name(),
                (selected ? Theme::gold : Theme::outline).name()));
    return l;
}

// Serves one picture on 127.0.0.1 for the image-from-an-address shot.
class PictureServer final : public QObject {
public:
    // Paints the picture, stores it as PNG bytes and starts listening, in that order, so the bytes
    // are complete before a client can ask for them.
    PictureServer()
    {
        QImage img(640, 280, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient g(0, 0, 640, 280);
        g.setColorAt(0, QColor(0x3a, 0x2c, 0x10));
        g.setColorAt(1, QColor(0xd4, 0xaf, 0x37));
        // A new QImage holds undefined pixels; the gradient covers all of them.
        p.fillRect(img.rect(), g);
        p.setPen(QPen(QColor(255, 240, 200, 120), 3));
        // The radii grow from 30 to 30 + 28 * 5 = 170. Around (480, 140) the largest ring passes
        // the top, bottom and right edges of the 640 x 280 picture, so cropping is easy to see.
        for (int i = 0; i < 6; ++i)
            p.drawEllipse(QPointF(480, 140), 30.0 + 28 * i, 30.0 + 28 * i);
        // The painter has to let go of the image before it is saved.
        p.end();
        QBuffer b(&png_);
        b.open(QIODevice::WriteOnly);
        img.save(&b, "PNG");
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the loop takes them until
            // the server returns null.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                // Whatever is asked for, the answer is the picture: the request is read and
                // dropped. The socket is the context object, so the connection ends with it.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    s->readAll();
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(png_.size()) + "\r\n\r\n" + png_);
                    // Closes after the written bytes have gone out, so the picture is not cut
                    // short.
                    s->disconnectFromHost();
                });
                QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // No port is given, so the system picks a free one and test programs running side by side
        // don't collide. Just this machine can connect.
        server_.listen(QHostAddress::LocalHost);
    }
    // Reads the port the system picked, which is known because the constructor has already started
    // listening.
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/notice.png").arg(server_.serverPort())); }

private:
    QTcpServer server_;
    QByteArray png_;
};

} // namespace

class TestKitGalleryMore : public tst::GalleryTest {
    Q_OBJECT

public:
    TestKitGalleryMore()
        : GalleryTest(QStringLiteral(QUORVI_GALLERY_DIR))
    {
    }

private slots:
    // Qt Test finds the rows through the _data suffix; the columns must include the "code" that
    // gallery() fetches.
    void gallery_data();
    void gallery();
};

void TestKitGalleryMore::gallery_data()
{
    Gallery::addLanguageRows();
}

void TestKitGalleryMore::gallery()
{
    QFETCH(QString, code);
    Gallery::setLanguage(code);

    // Pull-to-refresh: part way, and refreshing.
    for (int state = 0; state < 2; ++state) {
        // A new window for each state, so the second pull starts from rest and not from the first
        // one's position.
        QWidget window;
        AppLocalizations::installScope(&window);
        window.setAutoFillBackground(true);
        auto* col = new QVBoxLayout(&window);
        col->setContentsMargins(0, 0, 0, 0);
        auto* area = new QScrollArea;
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(16, 8, 16, 24);
        // The two arrays are read with the same index, so their entries must stay in the same
        // order and number four, as the loop counts.
        const char* zh[] = {"账户余额 ¥128.50", "充值记录", "消费记录", "余额流水"};
        const char* en[] = {"Balance ¥128.50", "Top-ups", "Spending", "Ledger"};
        for (int i = 0; i < 4; ++i)
            rows->addWidget(new GradientCard(sampleText(sample(zh[i], en[i]), 15), QMargins(16, 14, 16, 14)));
        rows->addStretch(1);
        area->setWidget(content);
        // The refresh takes a minute, far longer than the picture needs, so it is still running
        // when the window is grabbed.
        auto* pull = new PullToRefresh(area, []() -> QCoro::Task<> { co_await async::delay(60s); });
        col->addWidget(pull);
        window.resize(420, 380);
        window.show();
        Gallery::settle();
        // A pull of 80 that is not released leaves the indicator part way. The second pulls by 400
        // and lets go, which starts the refresh.
        pull->pullBy(state == 0 ? 80 : 400);
        if (state == 1)
            pull->release();
        Gallery::settle();
        pictures().shootWindow(
            QString::fromLatin1(state == 0 ? "pulltorefresh-pulling" : "pulltorefresh-refreshing"), &window);
    }

    // Chips in wrapping rows.
    {
        auto* card = new QWidget;
        auto* flow = new FlowLayout(card, 8, 8);
        const char* zh[] = {"支付宝", "微信支付", "USDT (TRC20)", "余额支付", "银联云闪付", "PayPal"};
        const char* en[] = {"Alipay", "WeChat Pay", "USDT (TRC20)", "Balance", "UnionPay QuickPass", "PayPal"};
        // Just the second chip is selected. Six chips don't fit side by side in a 400 pixel
        // picture, which makes the layout wrap.
        for (int i = 0; i < 6; ++i)
            flow->addWidget(chip(sample(zh[i], en[i]), i == 1));
        auto* holder = new QWidget;
        auto* hl = new QVBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(new GradientCard(card));
        // Takes the spare height, so the card keeps the height of its wrapped rows.
        hl->addStretch(1);
        pictures().shoot(QStringLiteral("flowlayout-chips"), holder, QSize(400, 260));
    }

    // Cross-fade of a title, half way.
    {
        QWidget stage;
        AppLocalizations::installScope(&stage);
        stage.setAutoFillBackground(true);
        auto* l = new QVBoxLayout(&stage);
        l->setContentsMargins(24, 24, 24, 24);
        auto* title = new QLabel(sample("欢迎回来", "Welcome Back"));
        title->setFont(AppTheme::dark().font(AppTheme::TextStyle::displayMedium));
        title->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::text.name()));
        title->setAlignment(Qt::AlignCenter);
        l->addWidget(title);
        stage.resize(360, 100);
        stage.show();
        Gallery::settle();
        // Ten seconds keep the fade running while the next lines look it up and set it to the
        // middle; runningOver() is used without a null check, so a fade must be in progress.
        CrossFade::run(
            title, [title] { title->setText(sample("创建账号", "Create Account")); }, 10s);
        CrossFade::runningOver(title)->setProgressForTesting(0.5);
        pictures().shootWindow(QStringLiteral("crossfade-half"), &stage);
        // Ends the fade at once instead of waiting out the ten seconds, so the next picture shows
        // the new title alone.
        CrossFade::runningOver(title)->finish();
        Gallery::settle();
        pictures().shootWindow(QStringLiteral("crossfade-done"), &stage);
    }

    // QR code: a link, loading, expired.
    {
        auto* row = new QWidget;
        auto* l = new QHBoxLayout(row);
        l->setSpacing(24);
        auto* code = new QrCodeView;
        code->setText(QStringLiteral("https://t.me/quorvi_login_bot?start=5f2c9a1e7d3b4c60"));
        auto* loading = new QrCodeView;
        // No text is set on this view or the next; what they show is the placeholder.
        loading->setPlaceholder(new VelorLoader(48));
        auto* expired = new QrCodeView;
        auto* refresh = new QLabel;
        refresh->setPixmap(AppIcons::pixmap(AppIcon::refresh, 64, QColor(0x9e, 0x9e, 0x9e), 2.0));
        expired->setPlaceholder(refresh);
        l->addWidget(code);
        l->addWidget(loading);
        l->addWidget(expired);
        pictures().shoot(QStringLiteral("qrcode-code-loading-expired"), row);
    }

    // An image from an address, and the gap that stands in when it cannot be had.
    {
        // Declared before the images so that it listens until the block ends. It answers from this
        // thread's event loop, which the waiting check below keeps running.
        PictureServer server;
        auto* col = new QWidget;
        auto* l = new QHBoxLayout(col);
        l->setSpacing(24);
        for (int state = 0; state < 2; ++state) {
            auto* body = new QWidget;
            auto* bl = new QVBoxLayout(body);
            bl->setContentsMargins(0, 0, 0, 16);
            auto* image = new UrlImage;
            // The same 20 that the card gets below, so the picture's upper corners follow the
            // card's. The body has no margin at the top and sides for the same reason.
            image->setTopCornerRadius(20);
            auto* gap = new QWidget;
            gap->setFixedHeight(20);
            image->setFallback(gap);
            image->setUrl(state == 0 ? server.url() : QUrl(QStringLiteral("file:///etc/hostname")));
            // Waits for loading to be over and accepts either outcome, since the second address
            // leads to no picture.
            QTRY_VERIFY(image->state() != UrlImage::State::loading);
            bl->addWidget(image);
            auto* title = sampleText(sample("新节点已上线", "New nodes are online"), 16);
            title->setContentsMargins(20, 12, 20, 0);
            bl->addWidget(title);
            auto* more
                = sampleText(sample("香港与日本新增 6 个高速节点。", "Six fast nodes added in Hong Kong and Japan."),
                    13, Theme::muted);
            more->setWordWrap(true);
            more->setContentsMargins(20, 4, 20, 0);
            bl->addWidget(more);
            auto* card = new GradientCard(body, QMargins(0, 0, 0, 0), 20, 1.0);
            card->setFixedWidth(320);
            // The card with the 20 pixel gap is lower than the one with the picture; top alignment
            // keeps it from being stretched or centred.
            l->addWidget(card, 0, Qt::AlignTop);
        }
        pictures().shoot(QStringLiteral("urlimage-shown-fallback"), col);
    }

    // A sheet's list after a drag raised the sheet to its maximum.
    {
        QWidget window;
        AppLocalizations::installScope(&window);
        window.setAutoFillBackground(true);
        window.resize(480, 640);
        auto* list = new SheetScrollArea;
        auto* rows = new QWidget;
        auto* rl = new QVBoxLayout(rows);
        rl->setContentsMargins(16, 8, 16, 32);
        rl->setSpacing(12);
        // Pads the number to two digits: i = 0 gives "01" and i = 11 gives "12". Twelve cards make
        // a list long enough for the sheet to be dragged up.
        for (int i = 0; i < 12; ++i)
            rl->addWidget(new GradientCard(
                sampleText(sample("香港 ", "Hong Kong ") + QString::number(i + 1).rightJustified(2, u'0'), 15),
                QMargins(16, 12, 16, 12)));
        list->setWidget(rows);
        window.show();
        auto t = BottomSheet::open(&window, list);
        // Lets the event loop run for 350 ms so the sheet can come in before it is dragged.
        tst::spin(350);
        // A negative distance drags upwards. The drag has to be ended for the sheet to come to
        // rest before the picture.
        list->dragBy(-400);
        list->endDrag();
        Gallery::settle();
        pictures().shootWindow(QStringLiteral("sheetlist-raised"), &window);
        // open() makes the sheet itself and returns just a task, so the sheet is looked up among
        // the window's children. It must be closed before the task is awaited.
        window.findChild<BottomSheet*>()->close();
        tst::await(std::move(t));
    }

    // Snack bars: one with an action that waits for it, one on a background of its own.
    {
        QWidget window;
        AppLocalizations::installScope(&window);
        window.setAutoFillBackground(true);
        window.resize(720, 300);
        SnackBarHost* host = SnackBarHost::of(&window);
        window.show();
        host->showAction(sample("已删除 example.com", "Deleted example.com"), {sample("撤销", "Undo"), [] {}});
        // Gives the bar time to come in before the window is grabbed.
        tst::spin(320);
        pictures().shootWindow(QStringLiteral("snackbar-action"), &window);
        // Clears the first bar, which waits for its action, so that it can't stand in the way of
        // the second.
        host->clearAll();
        SnackBarHost::Message m;
        // The finance pages' error background, plainly apart from the standard one above.
        m.text = sample("充值订单创建失败，请稍后重试", "The top-up order could not be created; try again later");
        // Far longer than the 320 ms spent below, so the bar can't time out before its picture.
        m.duration = 10s;
        m.background = QColor::fromRgb(0x5A1E1E);
        host->showMessage(m);
        tst::spin(320);
        pictures().shootWindow(QStringLiteral("snackbar-background"), &window);
        host->clearAll();
    }
}

// Brings its own main(), so this file can't be linked into one program with another test that does
// the same.
QTEST_MAIN(TestKitGalleryMore)
#include "tst_kit_gallery_more.moc"
