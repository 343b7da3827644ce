#include "ui/support/failure_display.h"

#include "core/errors.h"
#include "core/log.h"
#include "panel/error_text.h"
#include "ui/kit/snack_bar_host.h"

FailureDisplay::FailureDisplay(Target target, QWidget* widget)
    : target_(target)
    , widget_(widget)
{
}

FailureDisplay FailureDisplay::snackBar(QWidget* anchor)
{
    return FailureDisplay(Target::snackBar, anchor);
}

FailureDisplay FailureDisplay::inlineLine(QLabel* line)
{
    return FailureDisplay(Target::inlineLine, line);
}

FailureDisplay FailureDisplay::nothing()
{
    return FailureDisplay(Target::nothing, nullptr);
}

void FailureDisplay::operator()(std::exception_ptr error) const
{
    if (!error)
        return;
    applog::line(u"[UI]", failureLogText(error));
    if (target_ == Target::nothing || !widget_)
        return;
    const QString text = errorText(error);
    if (target_ == Target::snackBar) {
        if (SnackBarHost* bars = SnackBarHost::of(widget_))
            bars->showMessage(text, std::chrono::milliseconds(4000), SnackBarHost::Kind::error);
        return;
    }
    auto* line = static_cast<QLabel*>(widget_.data());
    line->setTextFormat(Qt::PlainText);
    line->setText(text);
    line->show();
}
