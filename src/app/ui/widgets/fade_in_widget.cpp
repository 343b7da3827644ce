/*
 * Plays a child's entrance with a still picture in place of the live widget. The phase moves from
 * waiting to entering to shown and never back: the delay timer leads to begin(), which takes the
 * picture and starts the animation, and finish() drops the picture and shows the child.
 * paintEvent() draws only while entering. Size questions are passed on to the child, which sits in
 * no layout here.
 */
#include "ui/widgets/fade_in_widget.h"

#include "ui/kit/pause_while_hidden.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>

FadeInWidget::FadeInWidget(QWidget* child, std::chrono::milliseconds delay, std::chrono::milliseconds duration,
    QEasingCurve curve, QPointF offset, QWidget* parent)
    : QWidget(parent)
    , child_(child)
    , curve_(curve)
    , offset_(offset)
    , animation_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    if (child_) {
        child_->setParent(this);
        child_->installEventFilter(this);
        child_->hide();
    }
    // The animation runs evenly from 0 to 1; progress() applies the curve, so it is not applied
    // twice.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(int(duration.count()));
    connect(animation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(animation_, &QVariantAnimation::finished, this, &FadeInWidget::finish);
    kit::pauseWhileHidden(this, animation_);
    delay_.setSingleShot(true);
    delay_.setInterval(delay);
    // A page built before it is shown (behind a loader) waits for the showing, then its delay.
    connect(&delay_, &QTimer::timeout, this, [this] {
        // A timeout while hidden does nothing and leaves the phase at waiting, so showEvent() can
        // start the delay again.
        if (isVisible())
            begin();
    });
    delay_.start();
}

qreal FadeInWidget::progress() const
{
    switch (phase_) {
    case Phase::waiting:
        return 0.0;
    case Phase::shown:
        return 1.0;
    case Phase::entering:
        break;
    }
    // With the default curve, half the time gives 1 - 0.5³ = 0.875.
    return curve_.valueForProgress(animation_->currentValue().toDouble());
}

void FadeInWidget::begin()
{
    if (phase_ != Phase::waiting)
        return;
    // Without a child or a duration there is nothing to animate, so the entrance ends at once.
    if (!child_ || animation_->duration() <= 0) {
        finish();
        return;
    }
    phase_ = Phase::entering;
    child_->setGeometry(rect());
    takePicture();
    animation_->start();
}

void FadeInWidget::takePicture()
{
    // Grabbing a child of a hidden page delivers this widget's pending resize, which would grab again.
    if (picturing_)
        return;
    picturing_ = true;
    child_->show();
    // Drawn on a clear picture: grab() paints no parent background, so see-through content
    // (headers over the page's backdrop) would move on an opaque band.
    const qreal dpr = child_->devicePixelRatioF();
    // Sized in device pixels: a child of 200 x 100 at a ratio of 1.5 gives 300 x 150, which the
    // ratio set below draws at 200 x 100 again.
    QPixmap picture((QSizeF(child_->size()) * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QWidget::RenderFlags flags = QWidget::DrawChildren;
    if (child_->autoFillBackground())
        flags |= QWidget::DrawWindowBackground;
    // A child without size gives a null picture, which paintEvent() skips too.
    if (!picture.isNull())
        child_->render(&picture, QPoint(), QRegion(), flags);
    picture_ = picture;
    child_->hide();
    picturing_ = false;
}

void FadeInWidget::setProgressForTesting(qreal progress)
{
    delay_.stop();
    if (progress >= 1.0) {
        animation_->stop();
        finish();
        return;
    }
    if (phase_ == Phase::waiting)
        begin();
    // Paused so that the time set next holds: 0.25 of 400 ms is 100 ms.
    animation_->pause();
    animation_->setCurrentTime(int(progress * animation_->duration()));
    update();
}

void FadeInWidget::finish()
{
    phase_ = Phase::shown;
    picture_ = QPixmap();
    if (child_) {
        child_->setGeometry(rect());
        child_->show();
    }
    update();
}

void FadeInWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A delay that is already running since construction is left alone, so the first showing does
    // not lengthen it.
    if (phase_ == Phase::waiting && !delay_.isActive())
        delay_.start();
}

void FadeInWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The delay waits while the entrance cannot be seen; it starts again in full when shown.
    if (phase_ == Phase::waiting)
        delay_.stop();
}

void FadeInWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (child_)
        child_->setGeometry(rect());
    // The old picture has the old size, so the child is drawn afresh while the animation runs on.
    if (phase_ == Phase::entering && child_)
        takePicture();
}

bool FadeInWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The child's size hints may have changed, and the layout around this widget learns of it only
    // from here.
    if (watched == child_ && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

QSize FadeInWidget::sizeHint() const
{
    return child_ ? child_->sizeHint() : QSize();
}
QSize FadeInWidget::minimumSizeHint() const
{
    return child_ ? child_->minimumSizeHint() : QSize();
}
bool FadeInWidget::hasHeightForWidth() const
{
    return child_ && child_->hasHeightForWidth();
}
int FadeInWidget::heightForWidth(int width) const
{
    return child_ ? child_->heightForWidth(width) : -1;
}

void FadeInWidget::paintEvent(QPaintEvent*)
{
    if (phase_ != Phase::entering || picture_.isNull())
        return;
    const qreal e = progress();
    QPainter p(this);
    // A curve may overshoot 1; the opacity is held in range, while the position below follows the
    // overshoot.
    p.setOpacity(qBound<qreal>(0.0, e, 1.0));
    // With the default offset and a height of 200, the picture starts 20 px low and is 10 px low
    // at an eased 0.5.
    p.drawPixmap(QPointF((1.0 - e) * offset_.x() * width(), (1.0 - e) * offset_.y() * height()), picture_);
}
