#pragma once

#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QRegion>

#include <functional>

class QPainter;

// Soft shadows and glows around rounded rectangles, drawn from cached pre-blurred pictures
// instead of graphics effects, so a breathing glow costs one pixmap draw per frame.
namespace kit {

struct ShadowLook {
    qreal blur = 20; // the blur's reach, as a CSS box-shadow blur radius
    qreal spread = 0; // grows (or, negative, shrinks) the shape before blurring
    QPointF offset; // moves the shadow
    QColor colour = Qt::black;
    // Something opaque covers the box: the solid middle under it is left out.
    bool covered = false;
};

// Paints the shadow of the rounded rectangle `box` (corner `radius`), outside and under it.
void paintShadow(QPainter& painter, const QRectF& box, qreal radius, const ShadowLook& look);

// How far a shadow reaches beyond its box on each side, to reserve room for it.
qreal shadowReach(const ShadowLook& look);

// The area paintShadow paints for `box` on a device of pixel ratio `dpr`: where a change of the
// shadow's look can show.
QRect shadowBounds(const QRectF& box, const ShadowLook& look, qreal dpr = 1.0);

// Runs `paint` once for each rectangle of `region`, clipped to it alone. Under a clip of many
// rectangles Qt's raster engine copies and blends pictures on its general path, which hands any
// tall area to its worker threads; under one rectangle it takes the plain one.
void paintByRect(QPainter& painter, const QRegion& region, const std::function<void()>& paint);

// The same in bands of at most `deviceRows` device pixels: Qt hands a copy of about 96 rows or
// more to its worker threads, which for a picture repainted every frame costs more in wake-ups
// than it saves.
void paintInBands(QPainter& painter, const QRegion& region, int deviceRows, const std::function<void()>& paint);

// The same for a shape that covers `solid` with the colour `fill` alone: there the colour is
// filled directly, and `paint` runs only for the rest, so that a large rounded shape is not
// rasterised again for every small piece repainted inside it.
void paintWithSolidInside(QPainter& painter, const QRegion& region, const QRegion& solid, const QColor& fill,
    const std::function<void()>& paint);

} // namespace kit
