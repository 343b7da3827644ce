#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <exception>

// Where a failed task's text goes: the error snack bar of the window that holds a widget, an inline
// line (a plain-text label, shown), or nowhere on screen. The text is always errorText() of the
// failure, a user text; the failure's own text also goes to the log.
class FailureDisplay final {
public:
    static FailureDisplay snackBar(QWidget* anchor);
    static FailureDisplay inlineLine(QLabel* line);
    // Only the log.
    static FailureDisplay nothing();

    // Shows the failure; does nothing when the target widget is gone.
    void operator()(std::exception_ptr error) const;

private:
    enum class Target { snackBar, inlineLine, nothing };
    FailureDisplay(Target target, QWidget* widget);

    Target target_;
    QPointer<QWidget> widget_;
};
