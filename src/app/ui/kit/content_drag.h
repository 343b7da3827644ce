#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>

class QWidget;

// Watches vertical pointer drags anywhere over `area` and its children and lets a handler take a
// drag over once it has moved past the start distance. A taken drag no longer reaches the
// control under the pointer (its press is cancelled there, so a card does not run its tap); one
// the handler does not take is left alone. Used by pull-to-refresh and by lists that move their
// sheet.
class ContentDrag final : public QObject {
    Q_OBJECT

public:
    struct Handler {
        // Whether to take a drag that has moved `dy` so far (positive: downwards).
        std::function<bool(qreal dy)> begin;
        // Each further movement of a taken drag.
        std::function<void(qreal dy)> move;
        // The pointer was let go (or the drag was lost).
        std::function<void()> end;
    };

    ContentDrag(QWidget* area, Handler handler);
    ~ContentDrag() override;

    bool dragging() const { return dragging_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cancelPress();
    void stop();

    QPointer<QWidget> area_;
    Handler handler_;
    QPointer<QWidget> pressedOn_;
    QPointF start_;
    QPointF last_;
    bool pressed_ = false;
    bool dragging_ = false;
    bool declined_ = false;
    bool cancelling_ = false;
};
