#pragma once

#include <QEasingCurve>
#include <QPointF>
#include <QWidget>

#include <chrono>
#include <functional>

// How a page or an overlay's content enters (and, run backwards, leaves): a fade, a slide from an
// offset given in fractions of its own size, and a scale, over a duration on a curve.
struct PageTransition {
    std::chrono::milliseconds duration {300};
    QEasingCurve curve {QEasingCurve::OutCubic};
    bool fade = true;
    QPointF slideFrom {0.0, 0.04};
    qreal scaleFrom = 1.0;

    // No animation: the page shows at once.
    static PageTransition none() { return {std::chrono::milliseconds(0), QEasingCurve::Linear, false, {}, 1.0}; }
    // Fading in while sliding from `from` (fractions of the page's size) to its place.
    static PageTransition fadeSlide(QPointF from, std::chrono::milliseconds duration = std::chrono::milliseconds(300),
        QEasingCurve curve = QEasingCurve::OutCubic)
    {
        return {duration, curve, true, from, 1.0};
    }
    // Fading in while growing from `from` times its size (dialogs).
    static PageTransition fadeScale(qreal from, std::chrono::milliseconds duration = std::chrono::milliseconds(300),
        QEasingCurve curve = QEasingCurve::OutBack)
    {
        return {duration, curve, true, {}, from};
    }

    bool animated() const { return duration.count() > 0; }
};

// A widget that paints whatever its owner says during a transition, over the real widgets,
// taking every pointer event so nothing beneath reacts while pictures move.
class TransitionLayer final : public QWidget {
public:
    using Painter = std::function<void(QPainter&)>;

    explicit TransitionLayer(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    void setPainter(Painter painter) { painter_ = std::move(painter); }

    // Draws `pixmap` into `target` at `progress` (0 = start of the transition, 1 = in place).
    static void paintStep(
        QPainter& painter, const QPixmap& pixmap, const QRectF& target, const PageTransition& t, qreal progress);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Painter painter_;
};
