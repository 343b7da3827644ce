#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace kit {

// Strokes the 1 px outline of the rounded rectangle `box` (whole pixels), as
// drawRoundedRect(box inset by half a pixel, radius, radius) with an antialiased 1 px pen draws it,
// from a small cached picture of its corners whose straight edges are stretched. A breathing
// outline then costs a few pixmap copies a frame instead of a stroke, which Qt's raster engine
// hands to its worker threads. Under a transform other than a whole-pixel translation, or at a
// fractional pixel ratio, it strokes as vectors.
void paintOutline(QPainter& painter, const QRect& box, qreal radius, const QColor& colour);

} // namespace kit
