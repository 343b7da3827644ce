/*
 * Follows one left-button press at a time through an event filter on the whole application. The
 * press and the first moves pass through to the child under the pointer until the travel is long
 * and steep enough, and then the handler's begin is asked once. If it accepts, the child's press
 * is cancelled and further moves go to the handler instead, until the release calls its end. If it
 * declines, the rest of that gesture stays with the child.
 */
#include "ui/kit/content_drag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

ContentDrag::ContentDrag(QWidget* area, Handler handler)
    : QObject(area)
    , area_(area)
    , handler_(std::move(handler))
{
    // Presses land on whatever child is under the pointer: watch them all, here in one place.
    qApp->installEventFilter(this);
}

ContentDrag::~ContentDrag()
{
    qApp->removeEventFilter(this);
}

void ContentDrag::cancelPress()
{
    // A release far outside makes the pressed control drop its press without acting.
    if (QWidget* w = pressedOn_.data()) {
        const QPointF outside(-100000, -100000);
        QMouseEvent release(
            QEvent::MouseButtonRelease, outside, w->mapToGlobal(outside), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        // The event sent here passes through eventFilter() too; without this flag it would count
        // as the real release and end the drag that has just begun.
        cancelling_ = true;
        QCoreApplication::sendEvent(w, &release);
        cancelling_ = false;
    }
    pressedOn_.clear();
}

void ContentDrag::stop()
{
    // The state is cleared before end runs, so the handler already sees dragging() as false.
    const bool was = dragging_;
    pressed_ = dragging_ = declined_ = false;
    pressedOn_.clear();
    if (was && handler_.end)
        handler_.end();
}

bool ContentDrag::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (cancelling_
        || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !area_ || !(widget == area_ || area_->isAncestorOf(widget)))
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPointF at = mouse->globalPosition();
    switch (type) {
    case QEvent::MouseButtonPress:
        // A press that a child ignores comes by again for its parent; the first widget stays the
        // one to cancel.
        if (mouse->button() == Qt::LeftButton && !pressed_) {
            pressed_ = true;
            dragging_ = declined_ = false;
            pressedOn_ = widget;
            start_ = last_ = at;
        }
        return false;
    case QEvent::MouseMove: {
        if (!pressed_ || !(mouse->buttons() & Qt::LeftButton))
            return false;
        // A move is delivered to the pressed widget only; take it once.
        if (dragging_) {
            const qreal dy = at.y() - last_.y();
            last_ = at;
            if (dy != 0 && handler_.move)
                handler_.move(dy);
            return true;
        }
        if (declined_)
            return false;
        const QPointF total = at - start_;
        // With a start distance of 10, a move of (4, 12) goes on to the handler, while (12, 12)
        // does not, as a tie counts as sideways.
        if (std::abs(total.y()) < QApplication::startDragDistance() || std::abs(total.y()) <= std::abs(total.x()))
            return false;
        if (!handler_.begin || !handler_.begin(total.y())) {
            declined_ = true;
            return false;
        }
        dragging_ = true;
        last_ = at;
        cancelPress();
        // The first step carries all the travel since the press, so the content catches up with
        // the pointer.
        if (handler_.move)
            handler_.move(total.y());
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (mouse->button() != Qt::LeftButton || !pressed_)
            return false;
        if (dragging_) {
            stop();
            return true;
        }
        stop();
        return false;
    default:
        return false;
    }
}
