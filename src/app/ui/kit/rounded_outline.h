#pragma once

#include <QColor>
#include <QRect>

class QBrush;
class QPainter;

namespace kit {

// Strokes the 1 px outline of the rounded rectangle `box` (whole pixels), as
// drawRoundedRect(box inset by half a pixel, radius, radius) with an antialiased 1 px pen draws it,
// from a small cached picture of its corners whose straight edges are stretched. A breathing
// outline then costs a few pixmap copies a frame instead of a stroke, which Qt's raster engine
// hands to its worker threads. Under a transform other than a whole-pixel translation, or at a
// fractional pixel ratio, it strokes as vectors.
void paintOutline(QPainter& painter, const QRect& box, qreal radius, const QColor& colour);

// Fills the rounded rectangle `box` (whole pixels) with an opaque `brush` on a picture cleared to
// transparent, as drawRoundedRect(box inset by half a pixel, radius, radius) antialiased does:
// the brush fills the box's rows, and a small cached picture of the shape's corners and edges
// cuts the corners away. Rasterising the rounded shape costs several times the fill itself, and
// a breathing card's fill picture is drawn again each time its colour moves a level. A gradient
// may land one level apart on a few pixels of the arcs. Under a transform other than a
// whole-pixel translation, or at a fractional pixel ratio, it fills the shape as vectors.
void fillRoundedOnClear(QPainter& painter, const QRect& box, qreal radius, const QBrush& brush);

} // namespace kit
