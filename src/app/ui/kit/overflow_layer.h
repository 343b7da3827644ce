#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

// Lets a widget paint past its own edges (glows, soft shadows): a layer stacked just under the
// widget, `reach` larger on every side, that paints in the widget's coordinates. It sits in the
// widget's parent, or higher up when the parents are wrappers of the widget's own size (an
// entrance animation around a card), so there is room around it. It follows the widget's place,
// size, visibility and stacking, ignores the pointer, and goes when the widget goes. Without a
// parent there is nowhere to paint beyond the edges: active() is false and the widget paints what
// it can itself.
class OverflowLayer final : public QWidget {
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter&)>;

    OverflowLayer(QWidget* owner, int reach, Painter paint);

    bool active() const { return owner_ && parentWidget() && parentWidget() != owner_.data(); }
    int reach() const { return reach_; }
    // Repaints the layer (call it with the owner's own update()).
    void refresh();
    // Repaints the part of the layer over `region`, in the owner's coordinates.
    void refresh(const QRegion& region);
    // The layer's area in the owner's coordinates.
    QRect ownerArea() const { return QRect(-reach_, -reach_, width(), height()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // The widget to live in: the owner's parent, climbing past wrappers of the owner's size.
    QWidget* hostFor() const;
    void watch();
    void follow(bool rehost);

    QPointer<QWidget> owner_;
    // The owner and the wrappers between it and the host, each watched for moves and changes.
    QList<QPointer<QWidget>> chain_;
    int reach_;
    Painter paint_;
};
