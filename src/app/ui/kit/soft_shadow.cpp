#include "ui/kit/soft_shadow.h"

#include "ui/kit/picture_cache.h"

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPixmapCache>

#include <algorithm>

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

// The blurred coverage of a rounded square `core` wide, with room for the blur around it.
QImage blurredMask(qreal radius, qreal blur, qreal dpr, int core)
{
    const int margin = marginFor(blur);
    const int side = 2 * margin + core;
    QImage mask((QSizeF(side, side) * dpr).toSize(), QImage::Format_Alpha8);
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
    return mask;
}

// How much of the room kept around a shape the blur leaves clear, in whole pixels: the margin is
// generous, and nothing is painted there.
int clearRoom(qreal blur, qreal dpr)
{
    struct Asked {
        int blur;
        qreal dpr;
        bool operator==(const Asked&) const = default;
    };
    static QList<std::pair<Asked, int>> known;
    const Asked asked {qRound(blur * 2), dpr};
    for (const auto& [a, room] : std::as_const(known))
        if (a == asked)
            return room;
    // The rows above a straight edge: a square of no corners has one as long as any shape's.
    const int margin = marginFor(blur);
    const QImage mask = blurredMask(0, blur, dpr, 2 * margin + 2);
    int row = 0;
    for (; row < mask.height(); ++row) {
        const uchar* line = mask.constScanLine(row);
        if (std::any_of(line, line + mask.width(), [](uchar a) { return a != 0; }))
            break;
    }
    const int room = qBound(0, int(std::floor(row / dpr)), margin);
    known.append({asked, room});
    return room;
}

// The shadow of a small rounded square, cut later into nine pieces: corners drawn as they are,
// edges and middle stretched, so one picture serves every box size.
struct Patch {
    QPixmap picture;
    QString key;
};

Patch shadowPatch(qreal radius, qreal blur, const QColor& colour, qreal dpr, int core)
{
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
        return {cached, key};
    const QImage mask = blurredMask(radius, blur, dpr, core);
    const QSize px = mask.size();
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
    return {cached, key};
}

// The length of an edge strip: an edge is drawn from it in pieces of this length.
constexpr int stripLength = 64;
// The most device rows one copy of a piece spans.
constexpr int bandRows = 80;

// One row or column of `patch` (device pixels from `from`), repeated `stripLength` long: an edge
// drawn from it piece by piece is its stretch, copied pixel for pixel instead of scaled.
QPixmap edgeStrip(const Patch& patch, bool across, int from, qreal dpr)
{
    struct Asked {
        QString patch;
        int from = -1;
        bool operator==(const Asked&) const = default;
    };
    static kit::KeyMemo<Asked> acrossKeys, downKeys;
    const QString& key = (across ? acrossKeys : downKeys).key({patch.key, from}, [across](const Asked& a) {
        return a.patch + (across ? QStringLiteral(":across:%1") : QStringLiteral(":down:%1")).arg(a.from);
    });
    QPixmap strip;
    if (QPixmapCache::find(key, &strip))
        return strip;
    const QSize side = patch.picture.size();
    const int length = int(std::lround(stripLength * dpr));
    QImage image(
        across ? QSize(length, side.height()) : QSize(side.width(), length), QImage::Format_ARGB32_Premultiplied);
    const QImage source = patch.picture.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(across ? y : from));
        if (across)
            std::fill(line, line + image.width(), in[from]);
        else
            std::copy(in, in + image.width(), line);
    }
    strip = QPixmap::fromImage(image);
    strip.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, strip);
    return strip;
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

void paintInBands(QPainter& painter, const QRegion& region, int deviceRows, const std::function<void()>& paint)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int rows = qMax(1, int(deviceRows / dpr));
    for (const QRect& r : region)
        for (int top = r.top(); top <= r.bottom(); top += rows) {
            painter.save();
            painter.setClipRect(QRect(r.left(), top, r.width(), qMin(rows, r.bottom() + 1 - top)));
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

QRect shadowBounds(const QRectF& box, const ShadowLook& look, qreal dpr)
{
    const QRectF shape = box.adjusted(-look.spread, -look.spread, look.spread, look.spread).translated(look.offset);
    if (box.isEmpty() || shape.isEmpty())
        return {};
    const int margin = marginFor(std::round(look.blur)) - clearRoom(std::round(look.blur), dpr);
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
    const Patch patch = shadowPatch(r, blur, opaque, dpr, core);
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
    // Unscaled, at a whole pixel ratio, an edge is laid from a strip of its own pixels: a stretch
    // takes Qt's slow scaling path, a plain copy the fast one.
    const bool byStrips = axisAligned && !scaled && dpr == std::floor(dpr);
    // A glow repainted in small rectangles draws only the pieces over each one.
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect().adjusted(-1, -1, 1, 1) : QRectF();
    auto hidden = [&clip](const QRect& target) { return !clip.isNull() && !clip.intersects(target); };
    for (int iy = 0; iy < 3; ++iy)
        for (int ix = 0; ix < 3; ++ix) {
            const QRect target(
                QPoint(qRound(dxs[ix]), qRound(dys[iy])), QPoint(qRound(dxs[ix + 1]) - 1, qRound(dys[iy + 1]) - 1));
            const QRectF source(QPointF(sxs[ix] * dpr, sys[iy] * dpr), QPointF(sxs[ix + 1] * dpr, sys[iy + 1] * dpr));
            if (target.width() <= 0 || target.height() <= 0 || hidden(target))
                continue;
            // The middle is solid colour, far cheaper to fill than to stretch.
            if (ix == 1 && iy == 1) {
                if (!look.covered)
                    painter.fillRect(target, opaque);
                continue;
            }
            const bool across = ix == 1;
            const bool edge = across || iy == 1;
            const bool oneToOne
                = across ? target.height() * dpr == source.height() : target.width() * dpr == source.width();
            if (!edge || !byStrips || !oneToOne) {
                painter.drawPixmap(target, patch.picture, source);
                continue;
            }
            const QPixmap strip = edgeStrip(patch, across, int(across ? source.left() : source.top()), dpr);
            const int length = across ? target.width() : target.height();
            for (int at = 0; at < length; at += stripLength) {
                const int piece = qMin(stripLength, length - at);
                const QRect part = across ? QRect(target.left() + at, target.top(), piece, target.height())
                                          : QRect(target.left(), target.top() + at, target.width(), piece);
                if (hidden(part))
                    continue;
                const QRectF from = across ? QRectF(0, source.top(), piece * dpr, source.height())
                                           : QRectF(source.left(), 0, source.width(), piece * dpr);
                // A tall piece in bands: Qt hands a copy of about 96 rows or more to its threads.
                const int rows = qMax(1, int(bandRows / dpr));
                for (int top = 0; top < part.height(); top += rows) {
                    const int band = qMin(rows, part.height() - top);
                    const QRect into(part.left(), part.top() + top, part.width(), band);
                    if (!hidden(into))
                        painter.drawPixmap(
                            into, strip, QRectF(from.left(), from.top() + top * dpr, from.width(), band * dpr));
                }
            }
        }
    painter.restore();
}

} // namespace kit
