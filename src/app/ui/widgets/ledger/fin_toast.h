#pragma once

#include <QString>

class QWidget;

namespace finance {

// A 3 s message in the window's snack bar, on the error or the normal background. It does not
// ask whether `anchor` is still on screen: callers do.
void finToast(QWidget* anchor, const QString& message, bool error = false);

// Puts `text` on the clipboard; while `anchor` is still there, shows `message` for 2 s when the
// clipboard then holds the text, else an error. True when the clipboard holds it.
bool copyText(QWidget* anchor, const QString& text, const QString& message);

} // namespace finance
