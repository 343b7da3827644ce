#include "ui/widgets/progress_bar.h"

#include "ui/kit/pause_while_hidden.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int sweepMs = 1500;
} // namespace

ProgressBar::ProgressBar(int thickness, QWidget* parent)
    : QWidget(parent)
    , thickness_(qMax(1, thickness))
    , sweep_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(thickness_);
    sweep_->setStartValue(0.0);
    sweep_->setEndValue(1.0);
    sweep_->setDuration(sweepMs);
    sweep_->setLoopCount(-1);
    connect(sweep_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, sweep_);
}

void ProgressBar::setValue(qreal value)
{
    value_ = std::isnan(value) ? 0.0 : qBound<qreal>(0.0, value, 1.0);
    setMode(Mode::determinate);
    update();
}

void ProgressBar::setIndeterminate()
{
    setMode(Mode::indeterminate);
}

void ProgressBar::setIdle()
{
    setMode(Mode::idle);
}

void ProgressBar::setTrackVisible(bool visible)
{
    trackVisible_ = visible;
    update();
}

void ProgressBar::setMode(Mode mode)
{
    if (mode == mode_)
        return;
    mode_ = mode;
    if (mode_ == Mode::indeterminate)
        sweep_->start();
    else
        sweep_->stop();
    update();
}

void ProgressBar::setPhaseForTesting(qreal t)
{
    sweep_->stop();
    sweep_->setCurrentTime(int(qBound<qreal>(0.0, t, 1.0) * (sweepMs - 1)));
    update();
}

bool ProgressBar::isAnimating() const
{
    return sweep_->state() == QAbstractAnimation::Running;
}

qreal ProgressBar::phase() const
{
    return sweep_->currentValue().toDouble();
}

void ProgressBar::paintEvent(QPaintEvent*)
{
    if (mode_ == Mode::idle)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track(rect());
    const qreal radius = track.height() / 2.0;
    if (trackVisible_) {
        p.setBrush(mode_ == Mode::indeterminate ? Theme::withOpacity(Theme::gold, 0.18) : Theme::outline);
        p.drawRoundedRect(track, radius, radius);
    }
    p.setBrush(Theme::gold);
    if (mode_ == Mode::determinate) {
        if (value_ > 0.0)
            p.drawRoundedRect(
                QRectF(track.left(), track.top(), qMax(track.height(), track.width() * value_), track.height()), radius,
                radius);
        return;
    }
    // A segment of 40 % of the width enters at the left and leaves at the right.
    const qreal w = track.width() * 0.4;
    const qreal x = -w + (track.width() + w) * phase();
    p.setClipRect(track);
    p.drawRoundedRect(QRectF(track.left() + x, track.top(), w, track.height()), radius, radius);
}
