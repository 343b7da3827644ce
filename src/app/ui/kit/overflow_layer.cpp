/*
 * Paints outside a widget's edges through a separate layer that lives in one of the widget's
 * ancestors. watch() puts an event filter on the owner and the wrappers below the host;
 * eventFilter() answers their changes with follow(), which settles host, geometry, visibility and
 * stacking. Painting then shifts the painter by the reach, so the callback works in the owner's
 * coordinates.
 */
#include "ui/kit/overflow_layer.h"

#include "ui/kit/soft_shadow.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

OverflowLayer::OverflowLayer(QWidget* owner, int reach, Painter paint)
    : QWidget(owner->parentWidget() ? owner->parentWidget() : owner)
    , owner_(owner)
    , reach_(reach)
    , paint_(std::move(paint))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // The layer is normally a child of the host, not of the owner, so the owner's end has to be
    // passed on.
    connect(owner, &QObject::destroyed, this, &QObject::deleteLater);
    follow(true);
}

QWidget* OverflowLayer::hostFor() const
{
    QWidget* child = owner_;
    QWidget* host = owner_->parentWidget();
    // A 200x100 card in a 200x100 wrapper on a 600x400 page climbs once and gives the page. A
    // window is never climbed past, and an owner without a parent gives null.
    while (host && host->parentWidget() && !host->isWindow() && host->size() == child->size()) {
        child = host;
        host = host->parentWidget();
    }
    return host;
}

void OverflowLayer::watch()
{
    for (const QPointer<QWidget>& w : std::as_const(chain_))
        if (w)
            w->removeEventFilter(this);
    chain_.clear();
    if (!owner_)
        return;
    QWidget* host = parentWidget() != owner_ ? parentWidget() : nullptr;
    for (QWidget* w = owner_; w && w != host; w = w->parentWidget()) {
        chain_.append(w);
        w->installEventFilter(this);
    }
}

void OverflowLayer::refresh()
{
    if (active() && isVisible())
        update();
}

void OverflowLayer::refresh(const QRegion& region)
{
    // The owner's origin lies at (reach, reach) in the layer: with a reach of 12, its point (0, 0)
    // is (12, 12) here.
    if (active() && isVisible())
        update(region.translated(reach_, reach_));
}

void OverflowLayer::follow(bool rehost)
{
    if (!owner_)
        return;
    // The host is chosen again only when the owner is shown or moves to another parent: sizes
    // pass through mismatches while a layout runs, and a layer changing parents would flicker.
    QWidget* host = (rehost || !active()) ? hostFor() : parentWidget();
    // The owner has been moved out of the old host, so mapTo() and the stacking below would have
    // no common ancestor.
    if (host && !host->isAncestorOf(owner_))
        host = hostFor();
    if (!host) {
        // Parked, hidden, inside the owner until it has a parent.
        if (parentWidget() != owner_)
            setParent(owner_);
        hide();
        watch();
        return;
    }
    if (parentWidget() != host) {
        setParent(host);
        watch();
    } else if (chain_.isEmpty()) {
        watch();
    }
    // The widget of the chain that is the host's child decides the stacking.
    QWidget* top = owner_;
    while (top->parentWidget() && top->parentWidget() != host)
        top = top->parentWidget();
    const QRect box(owner_->mapTo(host, QPoint(0, 0)), owner_->size());
    // An owner of 100x40 at (20, 30) with a reach of 12 gives a layer of 124x64 at (8, 18).
    setGeometry(box.adjusted(-reach_, -reach_, reach_, reach_));
    setVisible(owner_->isVisibleTo(host));
    stackUnder(top);
}

bool OverflowLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == owner_.data() || chain_.contains(qobject_cast<QWidget*>(watched))) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow(false);
            break;
        case QEvent::Show:
        case QEvent::ParentChange:
            follow(watched == owner_.data());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void OverflowLayer::paintEvent(QPaintEvent* event)
{
    if (!owner_ || !paint_)
        return;
    QPainter p(this);
    kit::paintByRect(p, event->region(), [&] {
        // Saved and restored so that the shift does not add up when the callback runs for several
        // rectangles.
        p.save();
        p.translate(reach_, reach_);
        paint_(p);
        p.restore();
    });
}
