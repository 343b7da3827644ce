#include "ui/kit/soft_shadow.h"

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
    std::vector<int> line(size_t(qMax(w, h)));
    auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h;
        const int lines = horizontal ? h : w;
        for (int l = 0; l < lines; ++l) {
            auto at = [&](int i) -> uchar& {
                return horizontal ? img.scanLine(l)[i] : img.scanLine(i)[l];
            };
            for (int i = 0; i < n; ++i)
                line[size_t(i)] = at(i);
            int sum = 0;
            for (int i = -radius; i <= radius; ++i)
                sum += line[size_t(qBound(0, i, n - 1))];
            const int span = 2 * radius + 1;
            for (int i = 0; i < n; ++i) {
                at(i) = uchar(sum / span);
                sum += line[size_t(qBound(0, i + radius + 1, n - 1))] - line[size_t(qBound(0, i - radius, n - 1))];
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

QPixmap shadowPicture(const QSizeF& size, qreal radius, qreal blur, const QColor& colour, qreal dpr)
{
    const int margin = int(std::ceil(blur * 1.5)) + 2;
    const QSize px((QSizeF(size.width() + 2 * margin, size.height() + 2 * margin) * dpr).toSize());
    const QString key = QStringLiteral("kit-shadow:%1x%2:%3:%4:%5:%6")
                            .arg(px.width())
                            .arg(px.height())
                            .arg(qRound(radius * 4))
                            .arg(qRound(blur * 2))
                            .arg(colour.rgba(), 0, 16)
                            .arg(dpr);
    QPixmap cached;
    if (QPixmapCache::find(key, &cached))
        return cached;
    QImage mask(px, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(margin, margin, size.width(), size.height()), radius, radius);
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

qreal shadowReach(const ShadowSpec& spec)
{
    return qMax<qreal>(0.0, spec.blur + spec.spread + qMax(std::abs(spec.offset.x()), std::abs(spec.offset.y())));
}

void paintShadow(QPainter& painter, const QRectF& box, qreal radius, const ShadowSpec& spec)
{
    if (spec.colour.alpha() == 0 || box.isEmpty())
        return;
    const QRectF shape = box.adjusted(-spec.spread, -spec.spread, spec.spread, spec.spread).translated(spec.offset);
    if (shape.isEmpty())
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Sizes are rounded so a breathing glow reuses a handful of pictures.
    const QSizeF size(std::round(shape.width()), std::round(shape.height()));
    const qreal blur = std::round(spec.blur);
    QColor opaque = spec.colour;
    opaque.setAlpha(255);
    const QPixmap pic = shadowPicture(size, qMax<qreal>(0.0, radius + spec.spread), blur, opaque, dpr);
    const int margin = int(std::ceil(blur * 1.5)) + 2;
    painter.save();
    painter.setOpacity(painter.opacity() * spec.colour.alphaF());
    painter.drawPixmap(QPointF(shape.x() - margin, shape.y() - margin), pic);
    painter.restore();
}

} // namespace kit
