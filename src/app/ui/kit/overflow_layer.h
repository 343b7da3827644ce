#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QPainter;

// Lets a widget paint past its own edges (glows, soft shadows): a layer in the widget's parent,
// stacked just under it and `reach` larger on every side, that paints in the widget's coordinates.
// It follows the widget's place, size, visibility and stacking, ignores the pointer, and goes
// when the widget goes. Without a parent there is nowhere to paint beyond the edges: active() is
// false and the widget paints what it can itself.
class OverflowLayer final : public QWidget {
    Q_OBJECT

public:
    using Painter = std::function<void(QPainter&)>;

    OverflowLayer(QWidget* owner, int reach, Painter paint);

    bool active() const { return owner_ && parentWidget() && parentWidget() != owner_.data(); }
    int reach() const { return reach_; }
    // Repaints the layer (call it with the owner's own update()).
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    QPointer<QWidget> owner_;
    int reach_;
    Painter paint_;
};
