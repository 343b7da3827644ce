/*
 * Fills and strokes one and the same path, so the outline follows the edge of the fill exactly.
 */
#include "ui/kit/card_paint.h"

#include <QPainter>
#include <QPainterPath>

namespace kit {

void paintCard(QPainter& painter, const QRect& area, qreal radius, const QColor& fill, const QColor& border)
{
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // An area 100 px wide gives a path from 0.5 to 99.5.
    path.addRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(path, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);
}

} // namespace kit
