#include "ui/kit/page_transition.h"

#include <QPainter>

void TransitionLayer::paintEvent(QPaintEvent*)
{
    if (!painter_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    painter_(p);
}

void TransitionLayer::paintStep(
    QPainter& painter, const QPixmap& pixmap, const QRectF& target, const PageTransition& t, qreal progress)
{
    const qreal e = t.curve.valueForProgress(qBound<qreal>(0.0, progress, 1.0));
    painter.save();
    if (t.fade)
        painter.setOpacity(qBound<qreal>(0.0, e, 1.0));
    const QPointF shift((1.0 - e) * t.slideFrom.x() * target.width(), (1.0 - e) * t.slideFrom.y() * target.height());
    const qreal scale = t.scaleFrom + (1.0 - t.scaleFrom) * e;
    const QPointF centre = target.center() + shift;
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-target.width() / 2.0, -target.height() / 2.0);
    painter.drawPixmap(QRectF(0, 0, target.width(), target.height()), pixmap, QRectF(pixmap.rect()));
    painter.restore();
}
