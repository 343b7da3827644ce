#include "ui/kit/pull_to_refresh.h"

#include "core/call_result.h"
#include "ui/kit/content_drag.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/theme/theme_colors.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

class PullToRefresh::Indicator final : public QWidget {
public:
    explicit Indicator(PullToRefresh* owner)
        : QWidget(owner)
        , owner_(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setObjectName(QStringLiteral("pull-to-refresh-indicator"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const qreal pull = owner_->pull_;
        if (pull <= 0 && !owner_->refreshing_)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = indicatorSize;
        // The disc comes down with the pull, resting at the threshold while refreshing.
        const qreal top = std::min(pull, threshold) - s + 12;
        const QRectF disc(width() / 2.0 - s / 2, top, s, s);
        p.setOpacity(qBound(0.0, pull / (0.5 * threshold), 1.0));
        p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.45), 1));
        p.setBrush(Theme::surface);
        p.drawEllipse(disc);
        const QRectF ring = disc.adjusted(9, 9, -9, -9);
        QPen pen(Theme::gold, 2.5, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (owner_->refreshing_) {
            const qreal t = owner_->spin_->currentValue().toDouble();
            p.drawArc(ring, int(-360 * 16 * t), int(270 * 16));
        } else {
            // The arc closes as the pull nears the threshold; full once letting go refreshes.
            const qreal f = qBound(0.0, pull / threshold, 1.0);
            p.drawArc(ring, 90 * 16, int(-f * 300 * 16));
        }
    }

private:
    PullToRefresh* owner_;
};

PullToRefresh::PullToRefresh(QAbstractScrollArea* area, Refresh refresh, QWidget* parent)
    : QWidget(parent)
    , area_(area)
    , refresh_(std::move(refresh))
    , indicator_(nullptr)
    , drag_(nullptr)
    , back_(new QVariantAnimation(this))
    , spin_(new QVariantAnimation(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area);
    indicator_ = new Indicator(this);
    indicator_->raise();

    back_->setDuration(200);
    back_->setEasingCurve(QEasingCurve::OutCubic);
    connect(back_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        pull_ = v.toDouble();
        indicator_->update();
    });
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(1000);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, indicator_, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, spin_);

    drag_ = new ContentDrag(area->viewport(),
        {[this](qreal dy) { return dy > 0 && atTop() && !refreshing_; }, [this](qreal dy) { pullBy(dy); },
            [this] { release(); }});
    // A touchpad's scroll past the top pulls too; a wheel's notches do not (scrolling up to the
    // top with a wheel must not refresh by accident).
    area->viewport()->installEventFilter(this);
    wheelEnd_.setSingleShot(true);
    wheelEnd_.setInterval(250);
    connect(&wheelEnd_, &QTimer::timeout, this, &PullToRefresh::release);
}

bool PullToRefresh::atTop() const
{
    if (!area_)
        return false;
    const QScrollBar* bar = area_->verticalScrollBar();
    return !bar || bar->value() <= bar->minimum();
}

void PullToRefresh::pullBy(qreal dy)
{
    if (refreshing_)
        return;
    back_->stop();
    pulling_ = true;
    // The pull gets heavier the further it goes.
    const qreal resist = 1.0 - 0.5 * qBound(0.0, pull_ / maxPull, 1.0);
    setPull(qBound<qreal>(0.0, pull_ + dy * (dy > 0 ? 0.6 * resist : 1.0), maxPull));
}

void PullToRefresh::release()
{
    wheelEnd_.stop();
    if (!pulling_ || refreshing_)
        return;
    pulling_ = false;
    if (pull_ >= threshold) {
        startRefresh();
        return;
    }
    back_->setStartValue(pull_);
    back_->setEndValue(0.0);
    back_->start();
}

void PullToRefresh::setPull(qreal pull)
{
    pull_ = pull;
    indicator_->update();
}

void PullToRefresh::startRefresh()
{
    refreshing_ = true;
    setPull(threshold);
    spin_->start();
    emit refreshStarted();
    if (!refresh_) {
        finishRefresh();
        return;
    }
    // The refresh's failure is the page's to show; here it only ends the spinning.
    QCoro::connect(settle(QStringLiteral("[Refresh]"), refresh_()), this, [this] { finishRefresh(); });
}

void PullToRefresh::finishRefresh()
{
    if (!refreshing_)
        return;
    refreshing_ = false;
    spin_->stop();
    back_->setStartValue(pull_);
    back_->setEndValue(0.0);
    back_->start();
    emit refreshFinished();
}

void PullToRefresh::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    indicator_->setGeometry(0, 0, width(), int(threshold + indicatorSize));
    indicator_->raise();
}

bool PullToRefresh::eventFilter(QObject* watched, QEvent* event)
{
    if (area_ && watched == area_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        const bool touchpad = wheel->phase() != Qt::NoScrollPhase;
        const int dy = wheel->pixelDelta().y();
        if (touchpad && !refreshing_ && ((dy > 0 && atTop()) || (pulling_ && pull_ > 0))) {
            pullBy(dy);
            if (wheel->phase() == Qt::ScrollEnd)
                release();
            else
                wheelEnd_.start();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
