#include "ui/kit/bottom_sheet.h"

#include "ui/kit/overlay_host.h"
#include "ui/kit/soft_shadow.h"
#include "ui/theme/theme_colors.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

BottomSheet::BottomSheet(QWidget* content, Options options)
    : content_(content)
    , options_(options)
    , extent_(options.initial)
{
    if (!options_.fill.isValid())
        options_.fill = Theme::withOpacity(Theme::surface, 0.85);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("bottom-sheet"));
    if (content_)
        content_->setParent(this);
}

BottomSheet::Opening BottomSheet::prepare(QWidget* anchor, QWidget* content, const Options& options)
{
    OverlayHost* host = OverlayHost::of(anchor);
    auto* sheet = new BottomSheet(content, options);
    OverlayOptions o;
    o.dismissible = options.dismissible;
    o.transition = PageTransition {std::chrono::milliseconds(250), QEasingCurve::OutCubic, false, {0.0, 1.0}, 1.0};
    QPointer<BottomSheet> guard(sheet);
    o.place = [guard](const QSize& area, QWidget*) { return guard ? guard->geometryFor(area) : QRect(); };
    return Opening {host, sheet, std::move(o)};
}

QCoro::Task<> BottomSheet::open(QWidget* anchor, QWidget* content, Options options)
{
    Opening opening = prepare(anchor, content, options);
    co_await opening.host->open(opening.sheet, std::move(opening.options));
}

qreal BottomSheet::availableHeight() const
{
    return parentWidget() ? parentWidget()->height() : height();
}

QRect BottomSheet::geometryFor(const QSize& area) const
{
    const int h = qMax(0, int(std::lround(extent_ * area.height())));
    return QRect(0, area.height() - h, area.width(), h);
}

void BottomSheet::setExtent(qreal extent)
{
    extent_ = qBound<qreal>(0.0, extent, options_.maximum);
    place();
}

void BottomSheet::place()
{
    if (parentWidget())
        setGeometry(geometryFor(parentWidget()->size()));
}

void BottomSheet::dragBy(qreal dy)
{
    const qreal h = availableHeight();
    if (h <= 0)
        return;
    setExtent(extent_ - dy / h);
}

void BottomSheet::settle()
{
    if (extent_ < options_.minimum) {
        close();
        return;
    }
    if (!options_.snap)
        return;
    qreal best = options_.minimum;
    for (qreal stop : {options_.minimum, options_.initial, options_.maximum})
        if (std::abs(stop - extent_) < std::abs(best - extent_))
            best = stop;
    setExtent(best);
}

void BottomSheet::close()
{
    OverlayHost::closeOverlayOf(this);
}

void BottomSheet::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (content_)
        content_->setGeometry(0, handleHeight, width(), qMax(0, height() - handleHeight));
}

void BottomSheet::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Rect by rect: the breathing above and the page beneath repaint small pieces of the sheet,
    // most of them inside its plain middle (below the corners, inside the edge's stroke).
    const int r = int(std::ceil(options_.cornerRadius));
    const QRegion solid(rect().adjusted(1, r + 1, -1, -1));
    kit::paintWithSolidInside(p, event->region(), solid, options_.fill, [&] { paintSheet(p); });
}

void BottomSheet::paintSheet(QPainter& p)
{
    p.setRenderHint(QPainter::Antialiasing);
    const qreal r = options_.cornerRadius;
    QPainterPath path;
    const QRectF box = rect();
    path.moveTo(box.left(), box.bottom() + 1);
    path.lineTo(box.left(), box.top() + r);
    path.quadTo(box.topLeft(), QPointF(box.left() + r, box.top()));
    path.lineTo(box.right() + 1 - r, box.top());
    path.quadTo(QPointF(box.right() + 1, box.top()), QPointF(box.right() + 1, box.top() + r));
    path.lineTo(box.right() + 1, box.bottom() + 1);
    path.closeSubpath();
    p.fillPath(path, options_.fill);
    p.setPen(QPen(Theme::withOpacity(Theme::gold, 0.18), 1));
    p.drawPath(path);
    // The drag handle.
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::withOpacity(Theme::muted, 0.5));
    p.drawRoundedRect(QRectF(width() / 2.0 - 16, 11, 32, 4), 2, 2);
}

void BottomSheet::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        dragging_ = true;
        lastY_ = event->globalPosition().y();
    }
    event->accept();
}

void BottomSheet::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_) {
        const qreal y = event->globalPosition().y();
        dragBy(y - lastY_);
        lastY_ = y;
    }
    event->accept();
}

void BottomSheet::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_ && event->button() == Qt::LeftButton) {
        dragging_ = false;
        settle();
    }
    event->accept();
}
