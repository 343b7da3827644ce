/*
 * Draws a busy emblem from one looping phase and, if asked, a line of tips beneath it that
 * cross-fades from one to the next. spin_ repaints the widget on each step, and paintEmblem()
 * turns the phase into the core's pulse and the angles of two rings. The tips are loaded on the
 * first show; from then on showEvent() starts tipTimer_, rotateTip() restarts it after each
 * change, and hideEvent() stops it. tipIndex_ only grows and is reduced to the list's size where
 * it is used.
 */
#include "ui/widgets/velor_loader.h"

#include "l10n/app_localizations.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/turning.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int tipGap = 16;
constexpr int tipHeight = 18;
constexpr double pi = 3.14159265358979323846;

QFont tipFont()
{
    QFont f = AppFonts::font(AppFonts::body, 12);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}
} // namespace

VelorLoader::VelorLoader(qreal size, std::optional<QColor> colour, bool showTips, QWidget* parent)
    : QWidget(parent)
    , size_(size)
    , colour_(colour.value_or(Theme::gold))
    , showTips_(showTips)
    , spin_(turning::start(this, periodMs))
    , tipFade_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    tipFade_->setStartValue(0.0);
    tipFade_->setEndValue(1.0);
    tipFade_->setDuration(300);
    connect(tipFade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, tipFade_);

    // Each shot is armed anew by rotateTip(), so the chain ends by itself once the widget is
    // hidden.
    tipTimer_.setSingleShot(true);
    tipTimer_.setInterval(tipMs);
    connect(&tipTimer_, &QTimer::timeout, this, &VelorLoader::rotateTip);
}

qreal VelorLoader::phase() const
{
    return spin_->currentValue().toDouble();
}
bool VelorLoader::isAnimating() const
{
    return spin_->state() == QAbstractAnimation::Running;
}

QString VelorLoader::currentTip() const
{
    if (!showTips_ || tips_.isEmpty())
        return {};
    // The remainder keeps the index valid when a language change brings a shorter list: index 7
    // among 5 tips gives tip 2.
    return tips_.at(tipIndex_ % tips_.size());
}

QSize VelorLoader::sizeHint() const
{
    const int s = int(std::ceil(size_)) + 2 * glowRoom;
    if (!showTips_)
        return {s, s};
    const int textWidth = QFontMetrics(tipFont()).horizontalAdvance(currentTip()) + 8;
    // At least 240 px wide, so short tips do not narrow the widget; the tip line adds 16 + 18 = 34
    // px of height.
    return {qMax(s, qMax(textWidth, 240)), s + tipGap + tipHeight};
}

// Without tips the result may be oblong, and paintEmblem() then uses the shorter side. With tips
// the square is at most size_ and shrinks with the height, down to zero, where nothing is drawn.
QRectF VelorLoader::emblemRect() const
{
    // The outer arcs' glow reaches past the emblem's square; the room around it keeps it uncut.
    if (!showTips_)
        return QRectF(rect()).adjusted(glowRoom, glowRoom, -glowRoom, -glowRoom);
    // The emblem keeps its square above the tip line.
    const qreal side = qMin<qreal>(size_, qMax(0, height() - tipGap - tipHeight - 2 * glowRoom));
    return QRectF((width() - side) / 2.0, glowRoom, side, side);
}

void VelorLoader::loadTips()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    tips_ = msg(loc, &AppLocalizations::loaderTips, QStringList());
    // Set even if the list came back empty, so later shows do not load again; a language change
    // still does.
    tipsLoaded_ = true;
    updateGeometry();
}

void VelorLoader::rotateTip()
{
    // The index moves before the fade restarts, because paintEvent() takes the tip before it as
    // the one fading out.
    ++tipIndex_;
    tipFade_->stop();
    tipFade_->start();
    update();
    if (isVisible())
        tipTimer_.start();
}

void VelorLoader::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (showTips_) {
        if (!tipsLoaded_)
            loadTips();
        tipTimer_.start();
    }
}

void VelorLoader::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The tip chain waits while nobody can see it.
    tipTimer_.stop();
}

void VelorLoader::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange && showTips_) {
        loadTips();
        update();
    }
    QWidget::changeEvent(event);
}

// Every length is a fraction of the half side r, apart from the glows' fixed pixels: a 48 px area
// gives r = 24 and a stroke of 2.88. The painter is left as it was found.
void VelorLoader::paintEmblem(QPainter& p, const QRectF& area, qreal t, const QColor& colour)
{
    const qreal s = qMin(area.width(), area.height());
    if (s <= 0)
        return;
    const qreal r = s / 2.0;
    const qreal w = 0.12 * r;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.center());

    // Core: two soft pulses a turn.
    const qreal pulse = 0.8 + 0.2 * std::sin(4 * pi * t);
    // pulse runs from 0.6 to 1.0, so the core's radius breathes between 0.15 r and 0.25 r and its
    // opacity between 0.42 and 0.5 of the colour's.
    const qreal coreR = 0.25 * r * pulse;
    QColor core = colour;
    core.setAlphaF(float((0.3 + 0.2 * pulse) * colour.alphaF()));
    QRadialGradient glow(QPointF(0, 0), coreR + 3 * 1.5);
    glow.setColorAt(0.0, core);
    // Solid up to three quarters of the core's radius, then fading to the rim: for a core of 6 px
    // the stop is 6 / 10.5 * 0.75 = 0.43, or 4.5 px out.
    glow.setColorAt(coreR / (coreR + 4.5) * 0.75, core);
    QColor clear = core;
    clear.setAlpha(0);
    glow.setColorAt(1.0, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(0, 0), coreR + 4.5, coreR + 4.5);

    // Inner ring: four short arcs turning backwards.
    p.save();
    // A whole turn for each phase cycle, so the jump from 1 back to 0 does not show. The inner
    // save() keeps this rotation from the outer ring.
    p.rotate(-360.0 * t);
    QColor inner = colour;
    inner.setAlphaF(float(0.4 * colour.alphaF()));
    QPen innerPen(inner, 0.6 * w, Qt::SolidLine, Qt::RoundCap);
    p.setPen(innerPen);
    p.setBrush(Qt::NoBrush);
    const qreal ri = 0.55 * r;
    const QRectF innerBox(-ri, -ri, 2 * ri, 2 * ri);
    for (int k = 0; k < 4; ++k)
        turning::clockwiseArc(p, innerBox, k * 90.0, 45.0);
    p.restore();

    // Outer ring: three breathing arcs with a glow, turning forwards.
    p.save();
    p.rotate(360.0 * t);
    // Drawn in by half the stroke, so the arc's outer edge lands on r.
    const qreal ro = r - w / 2.0;
    const QRectF outerBox(-ro, -ro, 2 * ro, 2 * ro);
    for (int k = 0; k < 3; ++k) {
        double q = t + 0.33 * k;
        // Keeps only the fraction: t = 0.8 with k = 1 gives 1.13, then 0.13. Each arc so breathes
        // about a third of a cycle apart from the next.
        q -= std::floor(q);
        const double a = 0.2 * std::sin(2 * pi * q);
        // a lies between -0.2 and 0.2, so an arc spans 18 to 162 degrees and its opacity factor
        // goes from 0.6 to 1.0 with it.
        const double sweep = 360.0 * std::abs(0.25 + a);
        QColor c = colour;
        c.setAlphaF(float(qBound(0.0, 0.8 + a, 1.0) * colour.alphaF()));
        // The glow: wider, fainter strokes under the arc.
        for (int g = 2; g >= 1; --g) {
            QColor halo = c;
            halo.setAlphaF(c.alphaF() * (g == 2 ? 0.12f : 0.22f));
            // The widest stroke goes first, w + 6 and then w + 3, so the light grows towards the
            // arc. The wide one reaches 3 px past r, which glowRoom has to cover.
            p.setPen(QPen(halo, w + g * 3.0, Qt::SolidLine, Qt::RoundCap));
            turning::clockwiseArc(p, outerBox, k * 120.0, sweep);
        }
        p.setPen(QPen(c, w, Qt::SolidLine, Qt::RoundCap));
        turning::clockwiseArc(p, outerBox, k * 120.0, sweep);
    }
    p.restore();
    p.restore();
}

void VelorLoader::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintEmblem(p, emblemRect(), phase(), colour_);
    if (!showTips_ || tips_.isEmpty())
        return;
    p.setFont(tipFont());
    const QRectF line(0, emblemRect().bottom() + tipGap, width(), tipHeight);
    QColor c = colour_;
    const qreal fade = tipFade_->state() == QAbstractAnimation::Running ? tipFade_->currentValue().toDouble() : 1.0;
    // The two tips share the opacity: at fade 0.25 the old one has 0.6 and the new one 0.2. The
    // first tip has none before it, and with no fade running only the current tip is drawn.
    if (fade < 1.0 && tipIndex_ > 0) {
        c.setAlphaF(float(0.8 * (1.0 - fade)));
        p.setPen(c);
        p.drawText(line, Qt::AlignCenter, tips_.at((tipIndex_ - 1) % tips_.size()));
    }
    c.setAlphaF(float(0.8 * fade));
    p.setPen(c);
    p.drawText(line, Qt::AlignCenter, currentTip());
}
