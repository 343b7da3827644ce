#include "ui/widgets/animated_card.h"

#include "ui/kit/overflow_layer.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/soft_shadow.h"
#include "ui/motion/decorative_loops.h"
#include "ui/theme/theme_colors.h"

#include <QEasingCurve>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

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
    connect(hover_, &QVariantAnimation::valueChanged, this, &AnimatedCard::refreshAll);
    kit::pauseWhileHidden(this, hover_);
    connect(breathing_, &LoopController::valueChanged, this, &AnimatedCard::refreshAll);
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

void AnimatedCard::refreshAll()
{
    update();
    if (halo_)
        halo_->refresh();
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
    kit::paintShadow(p, box, radius, {20 + 10 * b, -2, {}, Theme::withOpacity(Theme::gold, 0.08 + 0.12 * b)});
    if (pressed_)
        kit::paintShadow(p, box, radius, {30, 0, {0, 8}, Theme::withOpacity(Theme::gold, 0.25)});
    p.restore();
}

void AnimatedCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!halo_ || !halo_->active())
        paintGlow(p);
    const qreal b = breath();
    const QRectF box = cardBox();
    scaleAboutCentre(p);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0.0, Theme::surface);
    fill.setColorAt(1.0, Theme::mix(Theme::surface, Theme::deep, 0.5 * b));
    p.setBrush(fill);
    const qreal width = pressed_ ? 1.5 : 1.0;
    p.setPen(QPen(Theme::withOpacity(Theme::gold, pressed_ ? 0.6 : 0.15 + 0.25 * b), width));
    p.drawRoundedRect(box.adjusted(width / 2, width / 2, -width / 2, -width / 2), radius, radius);
}
