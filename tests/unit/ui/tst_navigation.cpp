#include "support/test_helpers.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_tap.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmapCache>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;

namespace {

QWidget* page(const QString& name)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    auto* l = new QVBoxLayout(w);
    auto* edit = new QLineEdit;
    edit->setObjectName(name + QStringLiteral("-edit"));
    l->addWidget(edit);
    return w;
}

QWidget* dialog(const QString& name)
{
    auto* w = new QWidget;
    w->setObjectName(name);
    w->setMinimumSize(200, 120);
    auto* l = new QVBoxLayout(w);
    auto* ok = new QPushButton(QStringLiteral("ok"));
    ok->setObjectName(name + QStringLiteral("-ok"));
    l->addWidget(ok);
    return w;
}

} // namespace

class TestNavigation : public QObject {
    Q_OBJECT

private slots:
    void pushAndPopWithResult_data();
    void pushAndPopWithResult();
    void popPageClosesEverythingAbove();
    void resultOfAnotherTypeIsNone();
    void setRootEndsPendingPushes();
    void deletedPageCompletesWithoutResult();
    void hiddenPagesBelow();
    void closingDropsTheSharedPictures_data();
    void closingDropsTheSharedPictures();

    void barrierTap_data();
    void barrierTap();
    void contentBeneathGetsNoInput();
    void closeFromInsideTheDialog();
    void stackedOverlaysCloseTopFirst();
    void fixedWidthDialogIsCentred();

    void sheetClosesBelowItsMinimum();
    void snackBarsQueueAndClearAtOnce();

private:
    // The services the kit reaches through the root.
    tst::TempFolders folders_;
};

void TestNavigation::pushAndPopWithResult_data()
{
    QTest::addColumn<bool>("animated");
    QTest::newRow("no transition") << false;
    QTest::newRow("with a transition") << true;
}

void TestNavigation::pushAndPopWithResult()
{
    QFETCH(bool, animated);
    QWidget window;
    auto* nav = new Navigator(&window);
    window.resize(400, 300);
    nav->resize(400, 300);
    nav->setRoot(page(QStringLiteral("home")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QWidget* orders = page(QStringLiteral("orders"));
    const PageTransition t = animated ? PageTransition::fadeSlide({0, 0.04}, 120ms) : PageTransition::none();
    auto task = nav->push<bool>(orders, t);
    QCOMPARE(nav->depth(), 2);
    QCOMPARE(nav->currentPage(), orders);
    QCOMPARE(Navigator::of(orders->findChild<QLineEdit*>()), nav);
    QVERIFY(orders->findChild<QLineEdit*>()->hasFocus());
    QVERIFY(!nav->rootPage()->isVisible());
    QCOMPARE(nav->isAnimating(), animated);
    QTRY_VERIFY(!nav->isAnimating());

    QPointer<QWidget> gone(orders);
    QVERIFY(nav->pop(true));
    QCOMPARE(tst::await(std::move(task)), std::optional<bool>(true));
    QCOMPARE(nav->depth(), 1);
    QVERIFY(nav->rootPage()->isVisible());
    QVERIFY(!nav->pop());
    QTRY_VERIFY(gone.isNull());
}

void TestNavigation::popPageClosesEverythingAbove()
{
    Navigator nav;
    nav.setRoot(page(QStringLiteral("root")));
    QWidget* a = page(QStringLiteral("a"));
    auto ta = nav.push<QString>(a);
    auto tb = nav.push<QString>(page(QStringLiteral("b")));
    QCOMPARE(nav.depth(), 3);
    QVERIFY(nav.popPage(a, QStringLiteral("done")));
    QCOMPARE(tst::await(std::move(ta)), std::optional<QString>(QStringLiteral("done")));
    QCOMPARE(tst::await(std::move(tb)), std::nullopt);
    QCOMPARE(nav.depth(), 1);
    QVERIFY(!nav.popPage(nav.rootPage()));
}

void TestNavigation::resultOfAnotherTypeIsNone()
{
    Navigator nav;
    nav.setRoot(page(QStringLiteral("root")));
    auto pushed = nav.push<bool>(page(QStringLiteral("p")));
    QVERIFY(nav.pop(QStringLiteral("yes")));
    QCOMPARE(tst::await(std::move(pushed)), std::nullopt);

    QWidget window;
    window.show();
    QWidget* d = dialog(QStringLiteral("d"));
    auto opened = OverlayHost::of(&window)->open<qint64>(d);
    QVERIFY(OverlayHost::of(&window)->close(d, 7));
    QCOMPARE(tst::await(std::move(opened)), std::nullopt);

    // Waiting without a type completes on any close.
    QWidget* e = dialog(QStringLiteral("e"));
    auto plain = OverlayHost::of(&window)->open(e);
    QVERIFY(OverlayHost::of(&window)->close(e, true));
    tst::await(std::move(plain));
}

void TestNavigation::setRootEndsPendingPushes()
{
    Navigator nav;
    nav.setRoot(page(QStringLiteral("splash")));
    auto t = nav.push<bool>(page(QStringLiteral("dialog-page")));
    nav.setRoot(page(QStringLiteral("shell")));
    QCOMPARE(tst::await(std::move(t)), std::nullopt);
    QCOMPARE(nav.depth(), 1);
    QCOMPARE(nav.currentPage()->objectName(), QStringLiteral("shell"));
}

void TestNavigation::deletedPageCompletesWithoutResult()
{
    auto nav = std::make_unique<Navigator>();
    nav->setRoot(page(QStringLiteral("root")));
    QWidget* p = page(QStringLiteral("p"));
    auto t = nav->push<bool>(p);
    delete p;
    QCOMPARE(tst::await(std::move(t)), std::nullopt);
    QCOMPARE(nav->depth(), 1);

    // A navigator that goes ends its pushes too.
    auto t2 = nav->push<bool>(page(QStringLiteral("q")));
    nav.reset();
    QCOMPARE(tst::await(std::move(t2)), std::nullopt);
}

void TestNavigation::hiddenPagesBelow()
{
    QWidget window;
    auto* nav = new Navigator(&window);
    nav->setRoot(page(QStringLiteral("root")));
    window.show();
    QSignalSpy changed(nav, &Navigator::currentPageChanged);
    auto t = nav->push(page(QStringLiteral("top")), PageTransition::none());
    QVERIFY(nav->currentPage()->isVisible());
    QVERIFY(nav->rootPage()->isHidden());
    nav->pop();
    QCOMPARE(changed.size(), 2);
    tst::await(std::move(t));
}

void TestNavigation::closingDropsTheSharedPictures_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("page popped") << false;
    QTest::newRow("dialog closed") << true;
}

// The shared cache holds what a page painted (glows, frames); once the page has gone it is
// emptied, and what stays on screen paints its own again.
void TestNavigation::closingDropsTheSharedPictures()
{
    QFETCH(bool, dialog);
    QWidget window;
    window.resize(400, 300);
    auto* nav = new Navigator(&window);
    nav->resize(400, 300);
    nav->setRoot(page(QStringLiteral("home")));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QWidget* opened = dialog ? ::dialog(QStringLiteral("d")) : page(QStringLiteral("orders"));
    QPointer<QWidget> gone(opened);
    auto task = dialog ? OverlayHost::of(&window)->open<bool>(opened) : nav->push<bool>(opened);
    const QString key = QStringLiteral("tst-navigation-picture");
    QPixmap picture(32, 32);
    picture.fill(Qt::red);
    QVERIFY(QPixmapCache::insert(key, picture));

    if (dialog)
        OverlayHost::of(&window)->close(opened);
    else
        QVERIFY(nav->pop());
    QCOMPARE(tst::await(std::move(task)), std::nullopt);
    QTRY_VERIFY(gone.isNull());
    // Not at once: the closing animation goes first.
    QVERIFY(QPixmapCache::find(key, &picture));
    QTRY_VERIFY_WITH_TIMEOUT(!QPixmapCache::find(key, &picture), 5000);
}

void TestNavigation::barrierTap_data()
{
    QTest::addColumn<bool>("dismissible");
    QTest::newRow("dismissible") << true;
    QTest::newRow("not dismissible") << false;
}

void TestNavigation::barrierTap()
{
    QFETCH(bool, dismissible);
    QWidget window;
    window.resize(500, 400);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    OverlayHost* host = OverlayHost::of(&window);
    QCOMPARE(OverlayHost::of(&window), host);
    OverlayOptions o;
    o.dismissible = dismissible;
    o.transition = PageTransition::none();
    o.barrier = QColor(0, 0, 0, 128);
    QWidget* d = dialog(QStringLiteral("d"));
    auto t = host->open<int>(d, o);
    QCOMPARE(host->count(), 1);
    QVERIFY(d->isVisible());
    QVERIFY2(qAbs(d->geometry().center().x() - 250) <= 1 && qAbs(d->geometry().center().y() - 200) <= 1,
        "the dialog is centred");

    // A tap inside the dialog changes nothing.
    QTest::mouseClick(host->topBarrier(), Qt::LeftButton, {}, d->geometry().center());
    QCOMPARE(host->count(), 1);
    // A tap beside it closes it only when dismissible; so does Escape.
    QTest::mouseClick(host->topBarrier(), Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(host->count(), dismissible ? 0 : 1);
    if (!dismissible) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QCOMPARE(host->count(), 1);
        QVERIFY(host->close(d, 7));
        QCOMPARE(tst::await(std::move(t)), std::optional<int>(7));
    } else {
        QCOMPARE(tst::await(std::move(t)), std::nullopt);
    }
    QTRY_VERIFY(!host->isVisible());
}

void TestNavigation::contentBeneathGetsNoInput()
{
    QWidget window;
    window.resize(500, 400);
    auto* layout = new QVBoxLayout(&window);
    auto* below = new TvTap(new QLabel(QStringLiteral("beneath")), nullptr);
    int belowTaps = 0;
    below->setOnTap([&] { ++belowTaps; });
    auto* belowEdit = new QLineEdit;
    layout->addWidget(below);
    layout->addWidget(belowEdit);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    belowEdit->setFocus();

    OverlayOptions o;
    o.dismissible = false;
    o.transition = PageTransition::none();
    QWidget* d = dialog(QStringLiteral("d"));
    auto t = OverlayHost::of(&window)->open(d, o);
    // Focus moved into the dialog and cannot leave it.
    QVERIFY(d->isAncestorOf(QApplication::focusWidget()));
    belowEdit->setFocus();
    QVERIFY(d->isAncestorOf(QApplication::focusWidget()));
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(!belowEdit->hasFocus());
        QVERIFY(!below->hasFocus());
    }
    // Pointer input lands on the barrier, not on the page.
    const QPoint at = below->mapTo(&window, below->rect().center());
    QWidget* hit = window.childAt(at);
    QVERIFY(hit == OverlayHost::of(&window)->topBarrier() || OverlayHost::of(&window)->topBarrier()->isAncestorOf(hit));
    QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&window, at));
    QCOMPARE(belowTaps, 0);
    OverlayHost::of(&window)->close(d);
    tst::await(std::move(t));
    QTRY_VERIFY(!OverlayHost::of(&window)->isVisible());
    QTest::mouseClick(below, Qt::LeftButton);
    QCOMPARE(belowTaps, 1);
}

void TestNavigation::closeFromInsideTheDialog()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    QWidget* d = dialog(QStringLiteral("d"));
    auto* ok = d->findChild<QPushButton*>();
    connect(ok, &QPushButton::clicked, d, [ok] { OverlayHost::closeOverlayOf(ok, QStringLiteral("ok")); });
    auto t = OverlayHost::of(&window)->open<QString>(d);
    QTRY_VERIFY(ok->isVisible());
    QTest::mouseClick(ok, Qt::LeftButton);
    QCOMPARE(tst::await(std::move(t)), std::optional<QString>(QStringLiteral("ok")));
    QVERIFY(!OverlayHost::closeOverlayOf(ok));
}

void TestNavigation::fixedWidthDialogIsCentred()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    // A fixed width below what its content asks for, as a notice card with a long line.
    auto* d = new QWidget;
    auto* column = new QVBoxLayout(d);
    column->addWidget(new QLabel(QStringLiteral("a line much wider than the card it sits in, asking for room")));
    d->setFixedWidth(200);
    QVERIFY(d->sizeHint().width() > 200);
    auto t = OverlayHost::of(&window)->open(d);
    QTRY_VERIFY(d->isVisible());
    const QPoint centre = d->mapTo(&window, d->rect().center());
    QVERIFY2(std::abs(centre.x() - window.width() / 2) <= 1, qPrintable(QString::number(centre.x())));
    QCOMPARE(d->width(), 200);
    OverlayHost::of(&window)->close(d);
    tst::await(std::move(t));
}

void TestNavigation::stackedOverlaysCloseTopFirst()
{
    QWidget window;
    window.resize(400, 300);
    window.show();
    OverlayHost* host = OverlayHost::of(&window);
    OverlayOptions o;
    o.transition = PageTransition::none();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QWidget* first = dialog(QStringLiteral("first"));
    QWidget* second = dialog(QStringLiteral("second"));
    auto t1 = host->open<bool>(first, o);
    auto t2 = host->open<bool>(second, o);
    QCOMPARE(host->topContent(), second);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(tst::await(std::move(t2)), std::nullopt);
    QCOMPARE(host->topContent(), first);
    QVERIFY(first->isAncestorOf(QApplication::focusWidget()));
    // The content's own deletion closes its overlay.
    delete first;
    QCOMPARE(tst::await(std::move(t1)), std::nullopt);
    QCOMPARE(host->count(), 0);
}

void TestNavigation::sheetClosesBelowItsMinimum()
{
    QWidget window;
    window.resize(400, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* list = new QLabel(QStringLiteral("nodes"));
    auto t = BottomSheet::open<int>(&window, list);
    auto* sheet = window.findChild<BottomSheet*>();
    QVERIFY(sheet);
    QCOMPARE(sheet->extent(), 0.5);
    QTRY_COMPARE(sheet->geometry().height(), 300);
    QCOMPARE(sheet->geometry().bottom(), 599);
    QVERIFY(list->geometry().top() >= BottomSheet::handleHeight);

    // Up past the maximum stops there; a short drag settles on the nearest size.
    sheet->dragBy(-1000);
    QCOMPARE(sheet->extent(), 0.9);
    sheet->dragBy(90); // 0.75
    sheet->settle();
    QCOMPARE(sheet->extent(), 0.9);
    sheet->dragBy(200); // ~0.567
    sheet->settle();
    QCOMPARE(sheet->extent(), 0.5);

    // Dragging with the mouse below 0.3 closes it without a result.
    QTest::mousePress(sheet, Qt::LeftButton, {}, QPoint(200, 10));
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 10), sheet->mapToGlobal(QPointF(200, 160)), Qt::LeftButton,
        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet, &move);
    QVERIFY(sheet->extent() < 0.3);
    QTest::mouseRelease(sheet, Qt::LeftButton, {}, QPoint(200, 10));
    QCOMPARE(tst::await(std::move(t)), std::nullopt);
}

void TestNavigation::snackBarsQueueAndClearAtOnce()
{
    QWidget window;
    window.resize(600, 400);
    window.show();
    SnackBarHost* bars = SnackBarHost::of(&window);
    QCOMPARE(SnackBarHost::of(&window), bars);
    bars->showMessage(QStringLiteral("<b>兑换成功</b>"), 4000ms, SnackBarHost::Kind::success);
    bars->showMessage(QStringLiteral("second"));
    bars->showMessage(QStringLiteral("third"), 3000ms, SnackBarHost::Kind::error);
    QVERIFY(bars->isShowing());
    QCOMPARE(bars->currentText(), QStringLiteral("<b>兑换成功</b>"));
    QCOMPARE(bars->currentKind(), SnackBarHost::Kind::success);
    QCOMPARE(bars->waiting(), 2);
    QVERIFY(bars->isVisible());
    QVERIFY(bars->geometry().bottom() < window.height());
    bars->clearAll();
    QVERIFY(!bars->isShowing());
    QCOMPARE(bars->waiting(), 0);
    QVERIFY(!bars->isVisible());
    // A message after a clear shows at once.
    bars->showMessage(QStringLiteral("again"), 50ms);
    QCOMPARE(bars->currentText(), QStringLiteral("again"));
    QTRY_VERIFY(!bars->isShowing());
}

QTEST_MAIN(TestNavigation)
#include "tst_navigation.moc"
