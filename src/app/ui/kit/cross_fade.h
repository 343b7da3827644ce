#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

// Cross-fades a widget that is already on screen from what it shows to what it shows after a
// change (a title whose text changes with a mode, a block that swaps its content): the old
// picture fades out above the widget while the widget fades in. A widget not on screen just
// changes. A new change during a fade starts from what is on screen then. The fade follows the
// widget's place and ends at once when the widget is hidden or goes.
//
//   CrossFade::run(title_, [this] { title_->setText(titleFor(mode_)); });
class CrossFade final : public QWidget {
    Q_OBJECT

public:
    static void run(QWidget* target, const std::function<void()>& change,
        std::chrono::milliseconds duration = std::chrono::milliseconds(300), QEasingCurve curve = QEasingCurve::Linear);

    // The fade running over `target`, if any.
    static CrossFade* runningOver(const QWidget* target);

    // 0 at the start (old picture only) to 1 at the end.
    qreal progress() const;
    void setProgressForTesting(qreal progress);
    void finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CrossFade(QWidget* target, QPixmap old, std::chrono::milliseconds duration, QEasingCurve curve);
    void place();
    void apply(qreal t);

    QPointer<QWidget> target_;
    QPixmap old_;
    QEasingCurve curve_;
    QVariantAnimation* animation_;
    QPointer<QGraphicsOpacityEffect> effect_;
    bool finished_ = false;
};
