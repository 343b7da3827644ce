/*
 * Checks that painting in pieces gives the same picture as painting whole. Two tests draw a
 * rounded outline and a rounded fill with the kit's functions and compare them, pixel by pixel,
 * with Qt's own rounded rectangle. The third puts breathing cards on a patterned backdrop, moves
 * their clocks by hand and compares the screen after the resulting updates with the screen after a
 * full repaint. The backdrop also records which regions it was asked to paint, which shows whether
 * the page under a card was drawn needlessly. A difference of one colour level is allowed
 * throughout for rounding.
 */
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/rounded_outline.h"
#include "ui/motion/loop_controller.h"
#include "ui/motion/motion_policy.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/animated_card.h"

#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// A backdrop that differs from pixel to pixel, so a region left unpainted or painted twice shows.
class Backdrop final : public QWidget {
public:
    // What it was asked to paint since the last look.
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // The regions add up over many paint events until the test empties them. They are in this
        // widget's own coordinates.
        painted += event->region();
        QPainter p(this);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, QColor(40, 10, 60));
        g.setColorAt(1, QColor(5, 50, 30));
        p.fillRect(rect(), g);
    }
};

// The widget comes back without a parent; the tests pass it straight to a card.
QWidget* lines(int count)
{
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    for (int i = 0; i < count; ++i)
        l->addWidget(new QLabel(QStringLiteral("line %1 of the card").arg(i + 1)));
    return body;
}

} // namespace

class TestBreathingRepaints : public QObject {
    Q_OBJECT

private slots:
    void outlineMatchesAStroke_data();
    void outlineMatchesAStroke();
    void fillMatchesTheShape_data();
    void fillMatchesTheShape();
    void breathStepsLeaveTheScreenAsAFullPaint_data();
    void breathStepsLeaveTheScreenAsAFullPaint();
};

void TestBreathingRepaints::outlineMatchesAStroke_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QColor>("colour");
    const QColor faint = Theme::withOpacity(Theme::gold, 0.15);
    QTest::newRow("card") << QRect(14, 14, 352, 120) << 22.0 << 1.0 << faint;
    // The great height puts the lower corners far from the origin, where an error that grows with
    // the distance would show.
    QTest::newRow("tall and narrow, far down") << QRect(3, 40, 80, 1900) << 22.0 << 1.0 << faint;
    QTest::newRow("opaque, smaller corners") << QRect(12, 12, 200, 90) << 16.0 << 1.0 << QColor(Theme::gold);
    QTest::newRow("twice the pixels") << QRect(14, 14, 300, 160) << 22.0 << 2.0 << Theme::withOpacity(Theme::gold, 0.4);
    // At this ratio the edges of logical pixels can fall inside device pixels, so pieces that meet
    // there may leave a seam or overlap.
    QTest::newRow("a pixel and a half") << QRect(14, 14, 300, 160) << 22.0 << 1.5 << faint;
    // Two corners of 22 need 44, more than either side of this 40 by 30 box, so the radius has to
    // give way.
    QTest::newRow("smaller than its corners") << QRect(10, 10, 40, 30) << 22.0 << 1.0 << faint;
}

void TestBreathingRepaints::outlineMatchesAStroke()
{
    QFETCH(QRect, box);
    QFETCH(qreal, radius);
    QFETCH(qreal, dpr);
    QFETCH(QColor, colour);
    // The image leaves a margin beyond the box and is sized in device pixels. For the box at 14,14
    // of 300 by 160 the right edge is 313 and the bottom 173, which gives 333 by 193, or 666 by
    // 386 at a ratio of 2.
    auto canvas = [&] {
        QImage image((QSizeF(box.right() + 20, box.bottom() + 20) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(QColor(30, 20, 10));
        return image;
    };
    QImage stroked = canvas();
    {
        QPainter p(&stroked);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 1.0));
        // The half-pixel inset centres the pen on the outermost row of pixels: a box from 14 gives
        // a line at 14.5 that covers 14 to 15 and lies wholly inside the box.
        p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    QImage pieces = canvas();
    {
        QPainter p(&pieces);
        p.setRenderHint(QPainter::Antialiasing);
        kit::paintOutline(p, box, radius, colour);
    }
    // Both painters ended with their blocks above, so the images are complete when compared.
    const int apart = tst::largestChannelDifference(stroked, pieces);
    QVERIFY2(apart <= 1, qPrintable(QStringLiteral("%1 levels apart").arg(apart)));
}

void TestBreathingRepaints::fillMatchesTheShape_data()
{
    QTest::addColumn<QRect>("box");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<bool>("gradient");
    QTest::newRow("card, as it breathes") << QRect(14, 14, 352, 150) << 22.0 << 1.0 << true;
    QTest::newRow("one colour") << QRect(14, 14, 352, 150) << 22.0 << 1.0 << false;
    QTest::newRow("tall, far down") << QRect(3, 40, 120, 1900) << 22.0 << 1.0 << true;
    QTest::newRow("twice the pixels") << QRect(14, 14, 300, 160) << 22.0 << 2.0 << true;
    QTest::newRow("a pixel and a half") << QRect(14, 14, 300, 160) << 22.0 << 1.5 << true;
    QTest::newRow("smaller than its corners") << QRect(10, 10, 40, 30) << 22.0 << 1.0 << true;
    // An odd position and size together with a fractional radius, so that corner pieces do not end
    // on whole pixels.
    QTest::newRow("odd corners") << QRect(7, 9, 201, 77) << 16.5 << 1.0 << true;
}

void TestBreathingRepaints::fillMatchesTheShape()
{
    QFETCH(QRect, box);
    QFETCH(qreal, radius);
    QFETCH(qreal, dpr);
    QFETCH(bool, gradient);
    // QRect's bottom right is the last pixel inside, so the card's gradient runs from 14,14 to
    // 365,163.
    QLinearGradient shade(box.topLeft(), box.bottomRight());
    // Far apart, so that a gradient started in the wrong place shows.
    shade.setColorAt(0.0, QColor(20, 17, 12));
    shade.setColorAt(1.0, QColor(200, 120, 240));
    const QBrush brush = gradient ? QBrush(shade) : QBrush(Theme::surface);
    auto canvas = [&] {
        QImage image((QSizeF(box.right() + 20, box.bottom() + 20) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        // Both canvases start fully transparent, so the comparison takes in the alpha of the
        // smoothed edges too.
        image.fill(Qt::transparent);
        return image;
    };
    QImage shape = canvas();
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(brush);
        // The same inset as for the outline: the fill ends under the middle of a line one pixel
        // wide.
        p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    QImage pieces = canvas();
    {
        QPainter p(&pieces);
        p.setRenderHint(QPainter::Antialiasing);
        kit::fillRoundedOnClear(p, box, radius, brush);
    }
    const int apart = tst::largestChannelDifference(shape, pieces);
    QVERIFY2(apart <= 1, qPrintable(QStringLiteral("%1 levels apart").arg(apart)));
}

void TestBreathingRepaints::breathStepsLeaveTheScreenAsAFullPaint_data()
{
    QTest::addColumn<bool>("tall");
    QTest::addColumn<bool>("pressedBefore");
    // One card taller than its scroll area, as a page of terms has it.
    QTest::newRow("a tall card scrolled") << true << false;
    // Cards close together, each one's glow over its neighbour's edge.
    QTest::newRow("three cards stacked") << false << false;
    // Pressed, a card scales as a whole; let go, it is back at rest.
    QTest::newRow("three cards, one pressed and let go") << false << true;
}

void TestBreathingRepaints::breathStepsLeaveTheScreenAsAFullPaint()
{
    QFETCH(bool, tall);
    QFETCH(bool, pressedBefore);
    tst::ScreenRig rig({.size = QSize(420, 560)});
    MotionPolicy::instance().setEffectsEnabled(true);
    // The driver stands still: the test moves the cards' clocks itself.
    MotionPolicy::instance().setFocused(false);
    auto* page = rig.show(new Backdrop);
    auto* column = new QVBoxLayout(page);
    QList<AnimatedCard*> cards;
    if (tall) {
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        // Neither the viewport nor the inner widget fills its background, so the backdrop shows
        // around the card and errors there become visible.
        scroll->viewport()->setAutoFillBackground(false);
        auto* inner = new QWidget;
        inner->setAutoFillBackground(false);
        auto* l = new QVBoxLayout(inner);
        cards << new AnimatedCard(lines(60));
        l->addWidget(cards.last());
        scroll->setWidget(inner);
        column->addWidget(scroll);
        rig.settle();
        // A scroll bar clamps to its range, which is known once the layout has run; hence the
        // settling before this line.
        scroll->verticalScrollBar()->setValue(300);
    } else {
        column->setSpacing(12);
        for (int i = 0; i < 3; ++i) {
            cards << new AnimatedCard(lines(2), [] {});
            column->addWidget(cards.last());
        }
    }
    rig.settle();
    if (pressedBefore) {
        const QPoint middle = cards.first()->rect().center();
        QTest::mousePress(cards.first(), Qt::LeftButton, {}, middle);
        // The wait exceeds the press animation, here and after the release, so the card goes
        // through the whole scaling and is back at rest before breathing is tested.
        QTest::qWait(AnimatedCard::pressMs + 100);
        QTest::mouseRelease(cards.first(), Qt::LeftButton, {}, middle);
        QTest::qWait(AnimatedCard::pressMs + 100);
        rig.settle();
    }
    // Painting from the first show and from the press does not count; the record starts with the
    // breathing.
    page->painted = {};
    // Steps of a breath's curve: the outline, the glow and now and then the fill move a level.
    double value = 0;
    for (int step = 0; step < 30; ++step) {
        // Thirty steps of 0.037 add up to 1.11, so the run includes the jump from 0.999 back to
        // 0.036 where one breath ends and the next begins.
        value = std::fmod(value + 0.037, 1.0);
        for (AnimatedCard* card : cards)
            card->breathingController()->setValue(value);
        rig.settle();
        const QImage partial = rig.onScreen();
        // repaint() paints the whole window before it returns, so the next picture is the
        // reference for the one just taken.
        rig.window().repaint();
        // A clipped paint may round a blend one level apart; a step left out is more.
        const int apart = tst::largestChannelDifference(partial, rig.onScreen());
        QVERIFY2(apart <= 1, qPrintable(QStringLiteral("step %1: %2 levels apart").arg(step).arg(apart)));
    }
    // The page beneath a card's middle is never painted again: the fill covers it.
    for (AnimatedCard* card : std::as_const(cards)) {
        // The inset of 40 keeps clear of the rounded corners and the edge, where the backdrop may
        // rightly show. The visible region leaves out what is scrolled away.
        const QRegion middle = card->visibleRegion() & card->rect().adjusted(40, 40, -40, -40);
        // The card's region is moved into the page's coordinates, the ones the record uses. That
        // record includes the full repaints above, so those must spare the middle as well.
        const QRegion seen = page->painted & middle.translated(card->mapTo(page, QPoint(0, 0)));
        QVERIFY2(seen.isEmpty(),
            qPrintable(QStringLiteral("painted beneath a card at %1,%2")
                           .arg(seen.boundingRect().x())
                           .arg(seen.boundingRect().y())));
    }
    // The policy is one instance shared by the whole process, so the focus state is put back for
    // whatever runs next.
    MotionPolicy::instance().setFocused(true);
}

QTEST_MAIN(TestBreathingRepaints)
#include "tst_breathing_repaints.moc"
