#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace kit {

// A card's face: the rounded rectangle of `area` inset by half a pixel, so that its 1 px `border`
// falls on whole pixels, filled with `fill` and outlined, antialiased. The painter keeps the
// border's pen afterwards.
void paintCard(QPainter& painter, const QRect& area, qreal radius, const QColor& fill, const QColor& border);

} // namespace kit
