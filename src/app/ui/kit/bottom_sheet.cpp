#include "ui/kit/bottom_sheet.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/soft_shadow.h"
#include "ui/theme/theme_colors.h"

#include <QBackingStore>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>

namespace {

// Paints, at the painter's origin, what the window shows beneath `widget` within `area` (the
// widget's coordinates) as the window composes it: each ancestor's own paint, then its children
// stacked below the next ancestor down, with theirs. The widget and what lies above it are left out.
void renderBeneath(QPainter& p, QWidget* widget, const QRect& area)
{
    QList<QWidget*> chain;
    for (QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        chain.prepend(w);
    QWidget* window = chain.first();
    const QRect shown(widget->mapTo(window, area.topLeft()), area.size());
    auto part = [&](QWidget* w, QWidget::RenderFlags flags) {
        const QPoint at = w->mapTo(window, QPoint(0, 0));
        const QRegion region = QRegion(shown.translated(-at)) & w->rect();
        if (region.isEmpty())
            return;
        // render() puts the region's corner at the offset given.
        w->render(&p, at - shown.topLeft() + region.boundingRect().topLeft(), region, flags);
    };
    for (int i = 0; i + 1 < chain.size(); ++i) {
        QWidget* ancestor = chain.at(i);
        part(ancestor, ancestor == window ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        for (QObject* child : ancestor->children()) {
            if (child == chain.at(i + 1))
                break;
            auto* w = qobject_cast<QWidget*>(child);
            if (w && !w->isWindow() && w->isVisible())
                part(w, QWidget::DrawChildren);
        }
    }
}

} // namespace

// The plain middle, holding the content: opaque once it has its picture of what lies beneath
// with the sheet's fill over it, and until then see-through, painting nothing.
class BottomSheet::Middle final : public QWidget {
public:
    Middle(BottomSheet* sheet, const QColor& fill)
        : QWidget(sheet)
        , fill_(fill)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        kit::setAccessibleName(this, QString());
    }

    bool ready() const { return !picture_.isNull(); }
    void setPicture(QImage picture)
    {
        picture_ = std::move(picture);
        setAttribute(Qt::WA_OpaquePaintEvent, ready());
        if (ready())
            update();
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        if (!ready())
            return;
        QPainter p(this);
        // On the screen, or in a picture of the whole window, what lies beneath is painted too;
        // a picture of the sheet alone (taken for its closing slide) shows the sheet's own fill.
        QBackingStore* store = window()->backingStore();
        const bool onScreen = store && p.paintEngine()->paintDevice() == store->paintDevice();
        const QPointF inWindow = QPointF(mapTo(window(), QPoint(0, 0))) * devicePixelRatioF();
        if (!onScreen && p.deviceTransform().map(QPointF(0, 0)) != inWindow) {
            for (const QRect& r : event->region())
                p.fillRect(r, fill_);
            return;
        }
        const qreal dpr = picture_.devicePixelRatio();
        for (const QRect& r : event->region())
            p.drawImage(r, picture_, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr));
    }

private:
    QColor fill_;
    QImage picture_;
};

BottomSheet::BottomSheet(QWidget* content, Options options)
    : content_(content)
    , options_(options)
    , extent_(options.initial)
{
    if (!options_.fill.isValid())
        options_.fill = Theme::withOpacity(Theme::surface, 0.85);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("bottom-sheet"));
    const bool still = options_.stillBeneath && std::ceil(options_.cornerRadius) + 1 <= handleHeight;
    if (still)
        middle_ = new Middle(this, options_.fill);
    if (content_)
        content_->setParent(still ? static_cast<QWidget*>(middle_) : this);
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
    const QRect below(0, handleHeight, width(), qMax(0, height() - handleHeight));
    if (middle_) {
        // Inside the edge's stroke: the sides' and the bottom's outer pixel.
        middle_->setGeometry(below.adjusted(1, 0, -1, -1));
        if (content_)
            content_->setGeometry(below.translated(-middle_->pos()));
        forgetPicture();
    } else if (content_) {
        content_->setGeometry(below);
    }
}

void BottomSheet::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    forgetPicture();
}

void BottomSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    forgetPicture();
}

void BottomSheet::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    forgetPicture();
}

bool BottomSheet::event(QEvent* event)
{
    // Another window beneath.
    if (event->type() == QEvent::ParentChange)
        forgetPicture();
    return QWidget::event(event);
}

void BottomSheet::forgetPicture()
{
    if (!middle_)
        return;
    middle_->setPicture(QImage());
    // Taken once the move or the showing is over, outside any paint.
    if (!picturePending_ && isVisible()) {
        picturePending_ = true;
        QTimer::singleShot(0, this, [this] {
            picturePending_ = false;
            takePicture();
        });
    }
}

void BottomSheet::takePicture()
{
    if (!middle_ || middle_->ready() || !isVisible() || middle_->size().isEmpty())
        return;
    const qreal dpr = devicePixelRatioF();
    QImage picture((QSizeF(middle_->size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    renderBeneath(p, this, middle_->geometry());
    // The sheet's own paint there: its fill alone.
    p.fillRect(QRect(QPoint(0, 0), middle_->size()), options_.fill);
    p.end();
    middle_->setPicture(std::move(picture));
}

void BottomSheet::updateInside(QWidget* widget, const QRegion& region)
{
    if (!widget)
        return;
    for (QWidget* w = widget->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
        auto* middle = dynamic_cast<Middle*>(w);
        if (!middle)
            continue;
        if (!middle->ready())
            break;
        middle->update((region & widget->visibleRegion()).translated(widget->mapTo(middle, QPoint(0, 0))));
        return;
    }
    widget->update(region);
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
