#include "ui/kit/cross_fade.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVariantAnimation>

namespace {
const char* const fadeProperty = "kitCrossFade";
}

void CrossFade::run(QWidget* target, const std::function<void()>& change, std::chrono::milliseconds duration,
    QEasingCurve curve)
{
    if (!target)
        return;
    if (CrossFade* running = runningOver(target))
        running->finish();
    if (!target->isVisible() || target->size().isEmpty() || duration.count() <= 0) {
        if (change)
            change();
        return;
    }
    QPixmap old = target->grab();
    if (change)
        change();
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
    // A widget that brings an effect of its own keeps it; only the old picture fades then.
    if (parentWidget() != target && !target->graphicsEffect()) {
        effect_ = new QGraphicsOpacityEffect(target);
        effect_->setOpacity(0.0);
        target->setGraphicsEffect(effect_);
    }
    target->installEventFilter(this);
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
    if (finished_)
        return;
    finished_ = true;
    animation_->stop();
    if (target_) {
        target_->removeEventFilter(this);
        if (target_->property(fadeProperty).value<QObject*>() == this)
            target_->setProperty(fadeProperty, QVariant());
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
    p.setOpacity(1.0 - curve_.valueForProgress(progress()));
    p.drawPixmap(QPointF(0, 0), old_);
}
