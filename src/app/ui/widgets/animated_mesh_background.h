#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class DecorativeLoops;
class LoopController;

// A dark background with three large soft gold blobs circling their anchors once every 10 s. The
// motion comes only from the shared decorative driver (it stands still with motion off, the window
// inactive or the user idle, and while the background is hidden). An optional child is laid over it.
class AnimatedMeshBackground : public QWidget {
    Q_OBJECT

public:
    static constexpr int periodMs = 10000;

    explicit AnimatedMeshBackground(
        QWidget* child = nullptr, QWidget* parent = nullptr, DecorativeLoops* loops = nullptr);
    ~AnimatedMeshBackground() override;

    QWidget* child() const { return child_; }
    // The value the blobs are drawn at, 0..1.
    double value() const;
    LoopController* controller() const { return controller_; }

    // Paints the blobs at value t over `area` (no fill, no darkening).
    static void paintBlobs(QPainter& painter, const QRectF& area, double t);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static constexpr int scaleDown = 2;

    QPointer<QWidget> child_;
    QImage frame_;
    LoopController* controller_;
    QPointer<DecorativeLoops> loops_;
};
