#include "ui/widgets/animated_card.h"

#include "ui/kit/overflow_layer.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/rounded_outline.h"
#include "ui/kit/soft_shadow.h"
#include "ui/motion/decorative_loops.h"
#include "ui/theme/theme_colors.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

class AnimatedCard::Face final : public QWidget {
public:
    explicit Face(AnimatedCard* card)
        : QWidget(card)
        , card_(card)
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        lower();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Inside the card's edge the fill picture is opaque: it covers all of this widget.
        card_->updatePictures(card_->look());
        QPainter p(this);
        kit::paintInBands(p, event->region(), 80, [&] { p.drawPixmap(-pos(), card_->fill_); });
    }

private:
    AnimatedCard* card_;
};

AnimatedCard::AnimatedCard(QWidget* child, Callback onTap, QMargins padding, QWidget* parent, DecorativeLoops* loops)
    : TvTap(parent)
    , breathing_(new LoopController(std::chrono::milliseconds(breathMs), this))
    , hover_(new QVariantAnimation(this))
    , loops_(loops ? loops : &DecorativeLoops::instance())
{
    setAttribute(Qt::WA_NoSystemBackground);
    setBorderRadius(14);
    setRingMargins(QMargins(glowMargin, glowMargin, glowMargin, glowMargin));
    hover_->setStartValue(0.0);
    hover_->setEndValue(1.0);
    hover_->setDuration(pressMs);
    // The glow and the pressed shadow reach further than the card's margin: they are painted on a
    // layer under the card, so its edge does not cut them.
    halo_ = new OverflowLayer(this, haloReach, [this](QPainter& p) { paintGlow(p); });
    face_ = new Face(this);
    connect(hover_, &QVariantAnimation::valueChanged, this, &AnimatedCard::refreshAll);
    kit::pauseWhileHidden(this, hover_);
    connect(breathing_, &LoopController::valueChanged, this, &AnimatedCard::breathe);
    if (child)
        setChild(child);
    if (layout())
        layout()->setContentsMargins(padding + QMargins(glowMargin, glowMargin, glowMargin, glowMargin));
    setCardTap(std::move(onTap));
}

AnimatedCard::~AnimatedCard()
{
    if (loops_)
        loops_->unregisterLoop(breathing_);
}

void AnimatedCard::setCardTap(Callback onTap)
{
    cardTap_ = std::move(onTap);
    if (cardTap_) {
        // A tap runs the action after the press; the keyboard runs it at once, unpressed.
        setOnActivate([this] {
            const Callback tap = cardTap_;
            if (tap)
                tap();
        });
        setOnTapDown([this](QPointF) { pressDown(); });
        setOnTapUp([this](QPointF) { pressUp(); });
        setOnTapCancel([this] { pressCancel(); });
        setCursor(Qt::PointingHandCursor);
    } else {
        setOnActivate({});
        setOnTapDown({});
        setOnTapUp({});
        setOnTapCancel({});
        unsetCursor();
        pressed_ = false;
    }
    setOnTap({});
    // Without an action the card only holds what is on it.
    setAccessibleRole(cardTap_ ? AccessibleRole::button : AccessibleRole::group);
}

qreal AnimatedCard::breath() const
{
    static const QEasingCurve curve(QEasingCurve::InOutCubic);
    return curve.valueForProgress(breathing_->value());
}

qreal AnimatedCard::scale() const
{
    static const QEasingCurve curve(QEasingCurve::OutCubic);
    return 1.0 + 0.02 * curve.valueForProgress(hover_->currentValue().toDouble());
}

void AnimatedCard::pressDown()
{
    pressed_ = true;
    hover_->setDirection(QAbstractAnimation::Forward);
    if (hover_->state() != QAbstractAnimation::Running)
        hover_->start();
    refreshAll();
}

void AnimatedCard::pressUp()
{
    pressCancel();
    const Callback tap = cardTap_;
    if (tap)
        tap();
}

void AnimatedCard::pressCancel()
{
    pressed_ = false;
    hover_->setDirection(QAbstractAnimation::Backward);
    if (hover_->state() != QAbstractAnimation::Running)
        hover_->start();
    refreshAll();
}

void AnimatedCard::showEvent(QShowEvent* event)
{
    TvTap::showEvent(event);
    if (loops_)
        loops_->registerLoop(breathing_, true);
}

void AnimatedCard::hideEvent(QHideEvent* event)
{
    TvTap::hideEvent(event);
    if (loops_)
        loops_->unregisterLoop(breathing_);
}

QRect AnimatedCard::faceRect() const
{
    // A square whose corners just touch the curve, every pixel 2 px or more inside the edge: clear
    // of the outline and of the rounded corners.
    const QRect box = cardBox().toAlignedRect();
    const int corner = int(std::ceil(radius)) + 1;
    if (box.width() <= 2 * corner || box.height() <= 2 * corner)
        return {};
    const int diagonal = int(std::ceil(radius - (radius - 2) / std::sqrt(2.0)));
    return box.adjusted(diagonal, diagonal, -diagonal, -diagonal);
}

void AnimatedCard::placeFace()
{
    const QRect area = faceRect();
    face_->setGeometry(area);
    face_->setVisible(look().atRest() && !area.isEmpty());
}

void AnimatedCard::resizeEvent(QResizeEvent* event)
{
    TvTap::resizeEvent(event);
    placeFace();
}

void AnimatedCard::refreshAll()
{
    placeFace();
    shown_ = look();
    update();
    if (halo_)
        halo_->refresh();
}

namespace {

QColor eightBit(const QColor& colour)
{
    return QColor::fromRgba(colour.rgba());
}

} // namespace

AnimatedCard::Look AnimatedCard::look() const
{
    const qreal b = breath();
    Look l;
    l.fillEnd = eightBit(Theme::mix(Theme::surface, Theme::deep, 0.5 * b)).rgba();
    l.outline = Theme::withOpacity(Theme::gold, pressed_ ? 0.6 : 0.15 + 0.25 * b).rgba();
    l.glow = Theme::withOpacity(Theme::gold, 0.08 + 0.12 * b).rgba();
    l.glowBlur = int(std::lround(20 + 10 * b));
    l.pressed = pressed_;
    l.scale = scale();
    return l;
}

void AnimatedCard::breathe()
{
    const Look next = look();
    // Pressed, the card and its glow are scaled: the steps repaint all of it.
    if (!shown_ || !next.atRest() || !shown_->atRest()) {
        refreshAll();
        return;
    }
    const Look before = *shown_;
    shown_ = next;
    // The outline and the glow around the card change, each within its own reach, and now and
    // then the fill: the glow under the fill's opaque middle never shows.
    // One rectangle: each one more costs every repaint beneath, more than the thin bands along
    // the edges the square leaves in.
    const QRegion inside = QRegion(faceRect());
    const bool onHalo = halo_ && halo_->active();
    // On a layer the glow lies under the card: a new fill repaints the card's box, not the room
    // around it.
    if (next.fillEnd != before.fillEnd)
        update(onHalo ? QRegion(cardBox().toAlignedRect()) : QRegion(rect()));
    else if (next.outline != before.outline)
        update((onHalo ? QRegion(cardBox().toAlignedRect()) : QRegion(rect())) - inside);
    if (next.glow != before.glow || next.glowBlur != before.glowBlur) {
        if (onHalo) {
            const QRect reach = glowBounds(before.glowBlur).united(glowBounds(next.glowBlur));
            halo_->refresh(QRegion(reach.intersected(halo_->ownerArea())) - inside);
        } else {
            update(QRegion(rect()) - inside);
        }
    }
}

QRect AnimatedCard::glowBounds(int blur) const
{
    return kit::shadowBounds(cardBox(), {qreal(blur), -2, {}, {}, true}, devicePixelRatioF());
}

QRectF AnimatedCard::cardBox() const
{
    return QRectF(rect()).adjusted(glowMargin, glowMargin, -glowMargin, -glowMargin);
}

void AnimatedCard::scaleAboutCentre(QPainter& p) const
{
    const QRectF box = cardBox();
    const qreal s = scale();
    p.translate(box.center());
    p.scale(s, s);
    p.translate(-box.center());
}

void AnimatedCard::paintGlow(QPainter& p) const
{
    const qreal b = breath();
    const QRectF box = cardBox();
    p.save();
    scaleAboutCentre(p);
    // The card's fill is opaque: what lies under its middle never shows.
    kit::paintShadow(
        p, box, radius, {20 + 10 * b, -2, {}, eightBit(Theme::withOpacity(Theme::gold, 0.08 + 0.12 * b)), true});
    if (pressed_)
        kit::paintShadow(p, box, radius, {30, 0, {0, 8}, Theme::withOpacity(Theme::gold, 0.25), true});
    p.restore();
}

void AnimatedCard::paintFace(QPainter& p) const
{
    const qreal b = breath();
    const QRectF box = cardBox();
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0.0, Theme::surface);
    fill.setColorAt(1.0, eightBit(Theme::mix(Theme::surface, Theme::deep, 0.5 * b)));
    p.setBrush(fill);
    const qreal width = pressed_ ? 1.5 : 1.0;
    p.setPen(QPen(eightBit(Theme::withOpacity(Theme::gold, pressed_ ? 0.6 : 0.15 + 0.25 * b)), width));
    p.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
}

void AnimatedCard::updatePictures(const Look& look)
{
    const qreal dpr = devicePixelRatioF();
    auto blank = [&] {
        QPixmap picture((QSizeF(size()) * dpr).toSize());
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        return picture;
    };
    const bool resized = picturesSize_ != size() || picturesDpr_ != dpr;
    if (resized || fill_.isNull() || fillKey_ != look.fillEnd) {
        // The fill covers the whole box, the same box each time: only a new size needs a clear picture.
        if (resized || fill_.isNull())
            fill_ = blank();
        QPainter p(&fill_);
        QLinearGradient fill(cardBox().topLeft(), cardBox().bottomRight());
        fill.setColorAt(0.0, Theme::surface);
        fill.setColorAt(1.0, QColor::fromRgba(look.fillEnd));
        kit::fillRoundedOnClear(p, cardBox().toAlignedRect(), radius, fill);
        fillKey_ = look.fillEnd;
    }
    picturesSize_ = size();
    picturesDpr_ = dpr;
}

void AnimatedCard::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    const Look now = look();
    // Pressed or on its way there, the card scales: it is drawn as vectors then.
    const bool atRest = now.atRest();
    if (atRest)
        updatePictures(now);
    kit::paintByRect(p, event->region(), [&] {
        p.setRenderHint(QPainter::Antialiasing);
        if (!halo_ || !halo_->active())
            paintGlow(p);
        if (!atRest) {
            p.save();
            scaleAboutCentre(p);
            paintFace(p);
            p.restore();
            return;
        }
        p.drawPixmap(0, 0, fill_);
        kit::paintOutline(p, cardBox().toAlignedRect(), radius, QColor::fromRgba(now.outline));
    });
}
