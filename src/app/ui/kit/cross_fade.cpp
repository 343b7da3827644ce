/*
 * Renders the target into a picture, runs the change, and then lays a widget over the target that
 * paints the picture with falling opacity. One animation drives that and, where the picture is
 * see-through, an opacity effect that brings the new content in. The target holds its fade in a
 * dynamic property, which is how a later run finds it. The end of the animation, hiding,
 * reparenting and destruction of the target all lead to finish(), which undoes what the
 * constructor attached and schedules the fade's deletion.
 */
#include "ui/kit/cross_fade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace {
const char* const fadeProperty = "kitCrossFade";

bool opaque(const QPixmap& picture)
{
    const QImage img = picture.toImage();
    if (!img.hasAlphaChannel())
        return true;
    // In this format each pixel is one QRgb, which the cast below relies on.
    const QImage argb = img.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            if (qAlpha(line[x]) < 255)
                return false;
    }
    return true;
}
} // namespace

void CrossFade::run(
    QWidget* target, const std::function<void()>& change, std::chrono::milliseconds duration, QEasingCurve curve)
{
    if (!target)
        return;
    // Ended before the picture is taken, so the target is rid of the earlier fade's effect, filter
    // and property when the new one attaches its own.
    if (CrossFade* running = runningOver(target))
        running->finish();
    if (!target->isVisible() || target->size().isEmpty() || duration.count() <= 0) {
        if (change)
            change();
        return;
    }
    // Drawn on a clear picture: grab() would put the window colour behind see-through content.
    const qreal dpr = target->devicePixelRatioF();
    // A widget of 100 by 40 at a ratio of 1.5 gets a picture of 150 by 60 pixels, which the ratio
    // set next makes draw at 100 by 40 again.
    QPixmap old((QSizeF(target->size()) * dpr).toSize());
    old.setDevicePixelRatio(dpr);
    old.fill(Qt::transparent);
    target->render(&old, QPoint(), QRegion(), QWidget::DrawChildren);
    if (change)
        change();
    // Nobody needs to keep the pointer: the fade has a parent widget and deletes itself through
    // finish().
    new CrossFade(target, std::move(old), duration, curve);
}

CrossFade* CrossFade::runningOver(const QWidget* target)
{
    if (!target)
        return nullptr;
    return qobject_cast<CrossFade*>(target->property(fadeProperty).value<QObject*>());
}

CrossFade::CrossFade(QWidget* target, QPixmap old, std::chrono::milliseconds duration, QEasingCurve curve)
    // Above the widget, as a sibling, so the widget's own fade does not take the old picture with it.
    : QWidget(target->parentWidget() ? target->parentWidget() : target)
    , target_(target)
    , old_(std::move(old))
    , curve_(curve)
    , animation_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    target->setProperty(fadeProperty, QVariant::fromValue<QObject*>(this));
    // Over an opaque old picture the new content shows as the picture fades; a see-through one
    // (text on the page) needs the new content to fade in beneath it too. A widget that brings an
    // effect of its own keeps it; only the old picture fades then.
    if (parentWidget() != target && !target->graphicsEffect() && !opaque(old_)) {
        effect_ = new QGraphicsOpacityEffect(target);
        effect_->setOpacity(0.0);
        target->setGraphicsEffect(effect_);
    }
    target->installEventFilter(this);
    // QPointer is cleared before this signal comes, so finish() then skips its work on the target.
    connect(target, &QObject::destroyed, this, &CrossFade::finish);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(duration.count()));
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toDouble()); });
    connect(animation_, &QVariantAnimation::finished, this, &CrossFade::finish);
    place();
    show();
    raise();
    animation_->start();
}

qreal CrossFade::progress() const
{
    return finished_ ? 1.0 : animation_->currentValue().toDouble();
}

void CrossFade::setProgressForTesting(qreal progress)
{
    animation_->pause();
    // The clock has to move as well, because paintEvent() takes its opacity from progress() and
    // not from the value given to apply().
    animation_->setCurrentTime(int(qBound<qreal>(0.0, progress, 1.0) * animation_->duration()));
    apply(qBound<qreal>(0.0, progress, 1.0));
}

void CrossFade::apply(qreal t)
{
    if (effect_)
        effect_->setOpacity(curve_.valueForProgress(t));
    update();
}

void CrossFade::finish()
{
    // Several endings can arrive before the deferred deletion runs, such as a hide and then the
    // target's destruction.
    if (finished_)
        return;
    finished_ = true;
    animation_->stop();
    if (target_) {
        target_->removeEventFilter(this);
        if (target_->property(fadeProperty).value<QObject*>() == this)
            target_->setProperty(fadeProperty, QVariant());
        // An effect that has since replaced this one is left in place.
        if (effect_ && target_->graphicsEffect() == effect_)
            target_->setGraphicsEffect(nullptr); // deletes the effect
    }
    hide();
    deleteLater();
}

void CrossFade::place()
{
    if (!target_)
        return;
    // A child needs the target's own coordinates, a sibling those of the shared parent.
    setGeometry(parentWidget() == target_ ? target_->rect() : target_->geometry());
}

bool CrossFade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target_) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            place();
            break;
        case QEvent::Hide:
        // Under another parent the target's geometry would no longer be in the coordinates of this
        // widget's parent.
        case QEvent::ParentChange:
            finish();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CrossFade::paintEvent(QPaintEvent*)
{
    if (finished_ || old_.isNull())
        return;
    QPainter p(this);
    // With a linear curve, a quarter of the way through, the old picture is at 0.75 while an
    // effect on the target is at 0.25.
    p.setOpacity(1.0 - curve_.valueForProgress(progress()));
    p.drawPixmap(QPointF(0, 0), old_);
}
