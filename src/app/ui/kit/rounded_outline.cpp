#include "ui/kit/rounded_outline.h"

#include <QImage>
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
    const QString key = QStringLiteral("kit-outline:%1:%2:%3:%4")
                            .arg(qRound(radius * 4))
                            .arg(colour.rgba(), 0, 16)
                            .arg(dpr)
                            .arg(corner);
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

} // namespace

namespace kit {

void paintOutline(QPainter& painter, const QRect& box, qreal radius, const QColor& colour)
{
    if (colour.alpha() == 0 || box.isEmpty())
        return;
    // Past the arc and the pixels where the pen's pieces meet (they blend twice there).
    const int corner = int(std::ceil(radius)) + 4;
    const QTransform& world = painter.worldTransform();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The pieces must meet on whole device pixels: at a fractional pixel ratio they do not.
    if (world.type() > QTransform::TxTranslate || box.width() < 2 * corner + 4 || box.height() < 2 * corner + 4
        || world.dx() != std::round(world.dx()) || world.dy() != std::round(world.dy()) || dpr != std::round(dpr)) {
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
    const int l = box.left(), t = box.top(), w = box.width(), h = box.height();
    const int far = side - corner;
    piece(QRect(l, t, corner, corner), 0, 0, corner, corner);
    piece(QRect(l + w - corner, t, corner, corner), far, 0, corner, corner);
    piece(QRect(l, t + h - corner, corner, corner), 0, far, corner, corner);
    piece(QRect(l + w - corner, t + h - corner, corner, corner), far, far, corner, corner);
    piece(QRect(l + corner, t, w - 2 * corner, edge), mid, 0, 2, edge);
    piece(QRect(l + corner, t + h - edge, w - 2 * corner, edge), mid, side - edge, 2, edge);
    piece(QRect(l, t + corner, edge, h - 2 * corner), 0, mid, edge, 2);
    piece(QRect(l + w - edge, t + corner, edge, h - 2 * corner), side - edge, mid, edge, 2);
    painter.restore();
}

} // namespace kit
