#pragma once

#include <QtGlobal>

class QPainter;
class QRectF;
class QVariantAnimation;
class QWidget;

// What the two busy indicators (Spinner, VelorLoader) share: the turn and the clockwise arc.
namespace turning {

// A value from 0 to 1 over `periodMs`, looped, that repaints `owner` on every step and pauses
// while `owner` is hidden.
QVariantAnimation* start(QWidget* owner, int periodMs);

// An arc running clockwise on screen from `startDeg` (0 at three o'clock) over `sweepDeg`; Qt
// measures arcs counter-clockwise in 1/16 degrees.
void clockwiseArc(QPainter& painter, const QRectF& box, double startDeg, double sweepDeg);

} // namespace turning
