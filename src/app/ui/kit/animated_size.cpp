#include "ui/kit/animated_size.h"

#include <QEvent>
#include <QResizeEvent>
#include <QVariantAnimation>

AnimatedSize::AnimatedSize(QWidget* child, std::chrono::milliseconds duration, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , animation_(new QVariantAnimation(this))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const bool hidden = child_->testAttribute(Qt::WA_WState_ExplicitShowHide) && child_->isHidden();
    child_->setParent(this);
    if (!hidden)
        child_->show();
    animation_->setDuration(int(duration.count()));
    connect(animation_, &QVariantAnimation::valueChanged, this, [this] { updateGeometry(); });
    connect(animation_, &QVariantAnimation::finished, this, [this] {
        settle();
        emit finished();
    });
}

int AnimatedSize::childHeight(int width) const
{
    if (width <= 0 || !child_->hasHeightForWidth())
        return child_->sizeHint().height();
    return child_->heightForWidth(width);
}

int AnimatedSize::targetHeight() const
{
    return childHeight(width());
}

bool AnimatedSize::running() const
{
    return animation_->state() == QAbstractAnimation::Running;
}

void AnimatedSize::setAnimated(bool animated)
{
    animated_ = animated;
    if (!animated)
        finish();
}

void AnimatedSize::finish()
{
    if (!running())
        return;
    animation_->stop();
    settle();
    emit finished();
}

int AnimatedSize::heightForWidth(int width) const
{
    if (running())
        return animation_->currentValue().toInt();
    // What the layout was last given stays until this widget has seen the child's change: the
    // change is where the resize starts from.
    if (isVisible() && width == laidOutWidth_ && shownHeight_ >= 0)
        return shownHeight_;
    return childHeight(width);
}

QSize AnimatedSize::sizeHint() const
{
    const int w = width() > 0 ? width() : child_->sizeHint().width();
    return {child_->sizeHint().width(), heightForWidth(w)};
}

QSize AnimatedSize::minimumSizeHint() const
{
    const int w = width() > 0 ? width() : child_->sizeHint().width();
    return {child_->minimumSizeHint().width(), heightForWidth(w)};
}

bool AnimatedSize::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The child's layout changed (rows shown or hidden, a text that wraps anew).
    if (event->type() == QEvent::LayoutRequest)
        follow();
    return handled;
}

void AnimatedSize::follow()
{
    placeChild();
    const int to = targetHeight();
    if (running()) {
        if (animation_->endValue().toInt() == to)
            return;
        const int from = animation_->currentValue().toInt();
        animation_->stop();
        if (!animated_ || from == to) {
            settle();
            emit finished();
            return;
        }
        animation_->setStartValue(from);
        animation_->setEndValue(to);
        animation_->start();
        return;
    }
    const bool known = isVisible() && laidOutWidth_ == width() && shownHeight_ >= 0;
    if (known && shownHeight_ == to)
        return;
    if (!known || !animated_) {
        settle();
        return;
    }
    animation_->setStartValue(shownHeight_);
    animation_->setEndValue(to);
    animation_->start();
}

void AnimatedSize::settle()
{
    shownHeight_ = targetHeight();
    laidOutWidth_ = width();
    placeChild();
    updateGeometry();
}

void AnimatedSize::placeChild()
{
    if (width() > 0)
        child_->setGeometry(0, 0, width(), targetHeight());
}

void AnimatedSize::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->size().width() == event->oldSize().width() && laidOutWidth_ == width()) {
        placeChild();
        return;
    }
    if (running()) {
        // A new width during a resize: it ends where the child wants to be at that width.
        laidOutWidth_ = width();
        placeChild();
        animation_->setEndValue(targetHeight());
        return;
    }
    const int before = shownHeight_;
    shownHeight_ = targetHeight();
    laidOutWidth_ = width();
    placeChild();
    if (shownHeight_ != before)
        updateGeometry();
}

void AnimatedSize::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Changes while hidden reached no one: the child is taken as it is now.
    settle();
}

void AnimatedSize::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    finish();
}
