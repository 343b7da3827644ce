/*
 * Gives busy indicators an endless 0-to-1 animation, owned by the widget it repaints, and an arc
 * helper that takes clockwise degrees.
 */
#include "ui/widgets/turning.h"

#include "ui/kit/pause_while_hidden.h"

#include <QPainter>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace turning {

QVariantAnimation* start(QWidget* owner, int periodMs)
{
    auto* turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(1.0);
    turn->setDuration(periodMs);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner, qOverload<>(&QWidget::update));
    turn->start();
    kit::pauseWhileHidden(owner, turn);
    return turn;
}

void clockwiseArc(QPainter& painter, const QRectF& box, double startDeg, double sweepDeg)
{
    // Negating both angles turns Qt's direction round: start 90, sweep 45 becomes -1440 and -720,
    // from six o'clock towards nine.
    painter.drawArc(box, int(std::lround(-startDeg * 16)), int(std::lround(-sweepDeg * 16)));
}

} // namespace turning
