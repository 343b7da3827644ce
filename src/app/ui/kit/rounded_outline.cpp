#include "ui/kit/rounded_outline.h"

#include "ui/kit/picture_cache.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <cmath>

namespace {

void strokeOutline(QPainter& p, const QRectF& box, qreal radius, const QColor& colour)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

// The outline of a small box: corners of `corner` px, then a straight middle of 4 px.
QPixmap outlinePatch(qreal radius, const QColor& colour, qreal dpr, int corner)
{
    // A breathing outline asks for one picture several times a frame.
    struct Asked {
        int radius = -1;
        QRgb colour = 0;
        qreal dpr = 0;
        int corner = -1;
        bool operator==(const Asked&) const = default;
    };
    static kit::KeyMemo<Asked> keys;
    const QString& key = keys.key({qRound(radius * 4), colour.rgba(), dpr, corner}, [](const Asked& a) {
        return QStringLiteral("kit-outline:%1:%2:%3:%4").arg(a.radius).arg(a.colour, 0, 16).arg(a.dpr).arg(a.corner);
    });
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const int side = 2 * corner + 4;
    QImage patch((QSizeF(side, side) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    patch.fill(Qt::transparent);
    {
        QPainter p(&patch);
        p.scale(dpr, dpr);
        strokeOutline(p, QRectF(0, 0, side, side), radius, colour);
    }
    cached = QPixmap::fromImage(patch);
    cached.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, cached);
    return cached;
}

// Coverage of a rounded box of `corner` px corners and a straight middle of 2 px, as its fill
// leaves it.
QImage shapePatch(qreal radius, qreal dpr, int corner)
{
    struct Key {
        qreal radius;
        qreal dpr;
        int corner;
        bool operator==(const Key&) const = default;
    };
    static QList<std::pair<Key, QImage>> made;
    const Key key {radius, dpr, corner};
    for (const auto& [k, image] : std::as_const(made))
        if (k == key)
            return image;
    const int side = 2 * corner + 2;
    QImage patch((QSizeF(side, side) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    patch.setDevicePixelRatio(dpr);
    patch.fill(Qt::transparent);
    {
        QPainter p(&patch);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(0, 0, side, side).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    made.append({key, patch});
    return patch;
}

// Whether the painter draws on whole device pixels: a pixel ratio and a translation that are whole,
// nothing else. Only there do the cached pieces meet as the shape's own drawing would.
bool onWholePixels(const QPainter& painter)
{
    const QTransform& world = painter.worldTransform();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return world.type() <= QTransform::TxTranslate && world.dx() == std::round(world.dx())
        && world.dy() == std::round(world.dy()) && dpr == std::round(dpr);
}

// The four corners of a patch `side` px square, then its top and bottom edges, one pixel thick,
// stretched from the two columns at `mid`: each through piece(target, sx, sy, sw, sh).
template <typename Piece>
void cornersAndEdges(const Piece& piece, const QRect& box, int corner, int side, qreal mid)
{
    const int l = box.left(), t = box.top(), w = box.width(), h = box.height();
    const int far = side - corner;
    const int edge = 1;
    piece(QRect(l, t, corner, corner), 0, 0, corner, corner);
    piece(QRect(l + w - corner, t, corner, corner), far, 0, corner, corner);
    piece(QRect(l, t + h - corner, corner, corner), 0, far, corner, corner);
    piece(QRect(l + w - corner, t + h - corner, corner, corner), far, far, corner, corner);
    piece(QRect(l + corner, t, w - 2 * corner, edge), mid, 0, 2, edge);
    piece(QRect(l + corner, t + h - edge, w - 2 * corner, edge), mid, side - edge, 2, edge);
}

} // namespace

namespace kit {

void fillRoundedOnClear(QPainter& painter, const QRect& box, qreal radius, const QBrush& brush)
{
    if (box.isEmpty())
        return;
    // Past the arc: from here on the edges are straight.
    const int corner = int(std::ceil(radius)) + 1;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (!onWholePixels(painter) || box.width() < 2 * corner + 2 || box.height() < 2 * corner + 2) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(brush);
        painter.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.restore();
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // In bands: a fill of more than about 96 rows at once is split among Qt's worker threads,
    // which for a picture drawn as a card breathes costs more in wake-ups than it saves. The edge
    // columns apart, so that a gradient starts each row where the shape's fill starts it.
    const int rows = qMax(1, int(30 / dpr));
    const int l = box.left(), t = box.top(), w = box.width(), h = box.height();
    const qreal pixel = 1.0 / dpr;
    for (int top = t; top < t + h; top += rows) {
        const int band = qMin(rows, t + h - top);
        painter.fillRect(QRectF(l, top, pixel, band), brush);
        painter.fillRect(QRectF(l + pixel, top, w - 2 * pixel, band), brush);
        painter.fillRect(QRectF(l + w - pixel, top, pixel, band), brush);
    }
    // Then the shape's coverage over its corners and edges; inside them it is whole.
    const QImage patch = shapePatch(radius, dpr, corner);
    const int side = 2 * corner + 2;
    // The straight edges are one pixel of part coverage, then whole.
    const int edge = 1;
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    auto piece = [&](const QRect& target, qreal sx, qreal sy, qreal sw, qreal sh) {
        if (target.width() > 0 && target.height() > 0)
            painter.drawImage(target, patch, QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
    };
    cornersAndEdges(piece, box, corner, side, corner);
    // The sides in bands too.
    for (int top = t + corner; top < t + h - corner; top += rows) {
        const int band = qMin(rows, t + h - corner - top);
        piece(QRect(l, top, edge, band), 0, corner, edge, 2);
        piece(QRect(l + w - edge, top, edge, band), side - edge, corner, edge, 2);
    }
    painter.restore();
}

void paintOutline(QPainter& painter, const QRect& box, qreal radius, const QColor& colour)
{
    if (colour.alpha() == 0 || box.isEmpty())
        return;
    // Past the arc and the pixels where the pen's pieces meet (they blend twice there).
    const int corner = int(std::ceil(radius)) + 4;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The pieces must meet on whole device pixels: at a fractional pixel ratio they do not.
    if (!onWholePixels(painter) || box.width() < 2 * corner + 4 || box.height() < 2 * corner + 4) {
        painter.save();
        strokeOutline(painter, box, radius, colour);
        painter.restore();
        return;
    }
    const QPixmap patch = outlinePatch(radius, colour, dpr, corner);
    const int side = 2 * corner + 4;
    // The straight edges: one pixel thick, two columns (rows) of the middle stretched.
    const int edge = 1;
    const qreal mid = corner + 1;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    auto piece = [&](const QRect& target, qreal sx, qreal sy, qreal sw, qreal sh) {
        if (target.width() > 0 && target.height() > 0)
            painter.drawPixmap(target, patch, QRectF(sx * dpr, sy * dpr, sw * dpr, sh * dpr));
    };
    cornersAndEdges(piece, box, corner, side, mid);
    const int l = box.left(), t = box.top(), w = box.width(), h = box.height();
    piece(QRect(l, t + corner, edge, h - 2 * corner), 0, mid, edge, 2);
    piece(QRect(l + w - edge, t + corner, edge, h - 2 * corner), side - edge, mid, edge, 2);
    painter.restore();
}

} // namespace kit
