#pragma once

#include <QColor>
#include <QVariantAnimation>

#include <chrono>

class QWidget;

namespace kit {

// A colour that moves to each new target over `duration` while its widget is shown, and at once
// while the widget is hidden or before it has shown any colour; the widget repaints at each step.
// It belongs to the widget (its QObject parent).
class ColourFade final : public QVariantAnimation {
public:
    ColourFade(QWidget* owner, std::chrono::milliseconds duration, const QColor& start = QColor());

    const QColor& shown() const { return shown_; }
    const QColor& target() const { return target_; }
    // False when `colour` is the target already.
    bool setTarget(const QColor& colour);

private:
    QWidget* owner_;
    QColor shown_;
    QColor target_;
};

} // namespace kit
