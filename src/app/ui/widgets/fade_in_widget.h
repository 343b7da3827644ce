#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

class QVariantAnimation;

// An entrance: after `delay`, the child fades in while it slides from `offset` (in fractions of its
// own width and height) to its place, over `duration` on `curve`. The entrance runs once per
// widget; one removed before its delay has passed starts nothing. While entering, a picture of the
// child moves, and the child itself takes over (with pointer input) when the entrance ends.
class FadeInWidget : public QWidget {
    Q_OBJECT

public:
    FadeInWidget(QWidget* child, std::chrono::milliseconds delay, std::chrono::milliseconds duration,
        QEasingCurve curve = QEasingCurve::OutCubic, QPointF offset = {0, 0.1}, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    enum class Phase { waiting, entering, shown };
    Phase phase() const { return phase_; }
    // The entrance's progress, 0..1 (eased).
    qreal progress() const;

    // The gallery: holds the entrance at `progress` (0..1, before the curve); 1 shows the child.
    void setProgressForTesting(qreal progress);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takePicture();
    void begin();
    void finish();

    QPointer<QWidget> child_;
    QEasingCurve curve_;
    QPointF offset_;
    QTimer delay_;
    QVariantAnimation* animation_;
    QPixmap picture_;
    bool picturing_ = false;
    Phase phase_ = Phase::waiting;
};
