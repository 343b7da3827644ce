#include "ui/widgets/spinner.h"

#include "ui/theme/theme_colors.h"
#include "ui/widgets/turning.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

Spinner::Spinner(int size, QColor colour, QWidget* parent)
    : QWidget(parent)
    , size_(qMax(8, size))
    , colour_(colour.isValid() ? colour : Theme::gold)
    , spin_(turning::start(this, periodMs))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void Spinner::setPhaseForTesting(qreal t)
{
    spin_->stop();
    spin_->setCurrentTime(int(qBound<qreal>(0.0, t, 1.0) * (periodMs - 1)));
    update();
}

void Spinner::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

qreal Spinner::phase() const
{
    return spin_->currentValue().toDouble();
}

bool Spinner::isAnimating() const
{
    return spin_->state() == QAbstractAnimation::Running;
}

void Spinner::paint(QPainter& painter, const QRectF& area, qreal t, const QColor& colour)
{
    const qreal side = qMin(area.width(), area.height());
    if (side <= 0)
        return;
    const qreal stroke = qMax<qreal>(2.0, side / 10.0);
    const QRectF box(area.center() - QPointF(side, side) / 2.0, QSizeF(side, side));
    const QRectF ring = box.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc grows from 90 to 280 degrees and back while the whole turns.
    const qreal breathe = 0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * t);
    const qreal sweep = 90.0 + 190.0 * breathe;
    const qreal start = 360.0 * t * 2.0 + 120.0 * breathe;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, stroke);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    turning::clockwiseArc(painter, ring, start - 90.0, sweep);
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paint(p, QRectF(rect()), phase(), isEnabled() ? colour_ : Theme::withOpacity(colour_, 0.38));
}
