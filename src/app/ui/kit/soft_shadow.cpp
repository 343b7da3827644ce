#include "ui/kit/soft_shadow.h"

#include "ui/kit/picture_cache.h"

#include <QImage>
#include <QPainter>
#include <QPixmapCache>

#include <cmath>
#include <vector>

namespace {

// Three box blurs approximate a Gaussian; the CSS blur radius is about twice its sigma.
void boxBlurAlpha(QImage& img, int radius)
{
    if (radius < 1)
        return;
    const int w = img.width(), h = img.height();
    uchar* bits = img.bits();
    const qsizetype stride = img.bytesPerLine();
    std::vector<int> line(size_t(qMax(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        const qsizetype step = horizontal ? 1 : stride;
        for (int l = 0; l < lines; ++l) {
            uchar* first = horizontal ? bits + l * stride : bits + l;
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = first[i * step];
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(qBound(0, i, n - 1))];
            const int span = 2 * radius + 1;
            for (int i = 0; i < n; ++i) {
                first[i * step] = uchar(sum / span);
                sum += line[size_t(qBound(0, i + radius + 1, n - 1))] - line[size_t(qBound(0, i - radius, n - 1))];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

int marginFor(qreal blur)
{
    return int(std::ceil(blur * 1.5)) + 2;
}

// The shadow of a small rounded square, cut later into nine pieces: corners drawn as they are,
// edges and middle stretched, so one picture serves every box size.
QPixmap shadowPatch(qreal radius, qreal blur, const QColor& colour, qreal dpr, int core)
{
    const int margin = marginFor(blur);
    const int side = 2 * margin + core;
    // A glow repainted in many small rectangles asks for the same picture each time.
    struct Asked {
        int radius = -1;
        int blur = -1;
        QRgb colour = 0;
        qreal dpr = 0;
        int core = -1;
        bool operator==(const Asked&) const = default;
    };
    static kit::KeyMemo<Asked> keys;
    const QString& key = keys.key({qRound(radius * 4), qRound(blur * 2), colour.rgba(), dpr, core}, [](const Asked& a) {
        return QStringLiteral("kit-shadow:%1:%2:%3:%4:%5")
            .arg(a.radius)
            .arg(a.blur)
            .arg(a.colour, 0, 16)
            .arg(a.dpr)
            .arg(a.core);
    });
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    const QSize px((QSizeF(side, side) * dpr).toSize());
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin, margin, core, core), radius, radius);
    }
    boxBlurAlpha(mask, qMax(1, int(std::lround(blur * dpr / 2.0 / 1.7))));
    QImage coloured(px, QImage::Format_ARGB32_Premultiplied);
    coloured.fill(Qt::transparent);
    {
        QPainter p(&coloured);
        p.drawImage(0, 0, mask);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(coloured.rect(), colour);
    }
    cached = QPixmap::fromImage(coloured);
    cached.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, cached);
    return cached;
}

} // namespace

namespace kit {

void paintByRect(QPainter& painter, const QRegion& region, const std::function<void()>& paint)
{
    if (region.rectCount() <= 1) {
        paint();
        return;
    }
    for (const QRect& r : region) {
        painter.save();
        painter.setClipRect(r);
        paint();
        painter.restore();
    }
}

void paintWithSolidInside(QPainter& painter, const QRegion& region, const QRegion& solid, const QColor& fill,
    const std::function<void()>& paint)
{
    for (const QRect& r : region& solid)
        painter.fillRect(r, fill);
    for (const QRect& r : region - solid) {
        painter.save();
        painter.setClipRect(r);
        paint();
        painter.restore();
    }
}

qreal shadowReach(const ShadowLook& look)
{
    return qMax<qreal>(0.0, look.blur + look.spread + qMax(std::abs(look.offset.x()), std::abs(look.offset.y())));
}

QRect shadowBounds(const QRectF& box, const ShadowLook& look)
{
    const QRectF shape = box.adjusted(-look.spread, -look.spread, look.spread, look.spread).translated(look.offset);
    if (box.isEmpty() || shape.isEmpty())
        return {};
    const int margin = marginFor(std::round(look.blur));
    // A pixel more for the rounding of the pieces' edges.
    return shape.adjusted(-margin, -margin, margin, margin).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void paintShadow(QPainter& painter, const QRectF& box, qreal radius, const ShadowLook& look)
{
    if (look.colour.alpha() == 0 || box.isEmpty())
        return;
    const QRectF shape = box.adjusted(-look.spread, -look.spread, look.spread, look.spread).translated(look.offset);
    if (shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Blur steps of 1 px keep a breathing glow to a handful of pictures.
    const qreal blur = std::round(look.blur);
    const qreal r = qMin(qMax<qreal>(0.0, radius + look.spread), qMin(shape.width(), shape.height()) / 2.0);
    const int margin = marginFor(blur);
    // The corner piece reaches past the blur on both sides of the corner.
    const int corner = margin + int(std::ceil(r)) + margin;
    const int core = 2 * (int(std::ceil(r)) + margin) + 2;
    QColor opaque = look.colour;
    opaque.setAlpha(255);
    const QPixmap patch = shadowPatch(r, blur, opaque, dpr, core);
    const qreal side = 2 * margin + core;
    const QRectF outer = shape.adjusted(-margin, -margin, margin, margin);
    const qreal cx = qMin<qreal>(corner, outer.width() / 2.0), cy = qMin<qreal>(corner, outer.height() / 2.0);
    const qreal xs[] = {outer.left(), outer.left() + cx, outer.right() - cx, outer.right()};
    const qreal ys[] = {outer.top(), outer.top() + cy, outer.bottom() - cy, outer.bottom()};
    const qreal sxs[] = {0, cx, side - cx, side};
    const qreal sys[] = {0, cy, side - cy, side};
    painter.save();
    // Under a scale (a pressed card grows) the piece edges are placed in the painter's own pixels:
    // rounded in world units they land between pixels and leave a seam between two pieces.
    const QTransform world = painter.worldTransform();
    const bool axisAligned = world.type() <= QTransform::TxScale;
    const bool scaled = world.type() == QTransform::TxScale;
    qreal dxs[4], dys[4];
    for (int i = 0; i < 4; ++i) {
        dxs[i] = axisAligned ? world.map(QPointF(xs[i], 0)).x() : xs[i];
        dys[i] = axisAligned ? world.map(QPointF(0, ys[i])).y() : ys[i];
    }
    if (axisAligned)
        painter.resetTransform();
    // Whole-pixel pieces without antialiasing take the plain blit path.
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The pieces only stretch along rows or columns of equal pixels: no smoothing needed, unless
    // a scale stretches the corners too.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scaled);
    painter.setOpacity(painter.opacity() * look.colour.alphaF());
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix) {
            const QRect target(
                QPoint(qRound(dxs[ix]), qRound(dys[iy])), QPoint(qRound(dxs[ix + 1]) - 1, qRound(dys[iy + 1]) - 1));
            const QRectF source(QPointF(sxs[ix] * dpr, sys[iy] * dpr), QPointF(sxs[ix + 1] * dpr, sys[iy + 1] * dpr));
            if (target.width() <= 0 || target.height() <= 0)
                continue;
            // The middle is solid colour, far cheaper to fill than to stretch.
            if (ix == 1 && iy == 1) {
                if (!look.covered)
                    painter.fillRect(target, opaque);
            } else
                painter.drawPixmap(target, patch, source);
        }
    painter.restore();
}

} // namespace kit
