#pragma once

class QLabel;
class QString;
class QWidget;

namespace kit {

// What a widget that paints its own text is to assistive technology: a label (a figure, a record
// row) or a message that appeared (a snack bar).
enum class PaintedTextRole { label, alert };

// Makes `widget` read as a label (or message) whose text is its accessible name, which the widget
// keeps current through kit::setAccessibleName. Call it in the widget's constructor, before
// anything asks for the widget's interface.
void exposePaintedText(QWidget* widget, PaintedTextRole role = PaintedTextRole::label);

// Tells assistive technology that the shown `widget` carries a message now (a snack, an inline
// error): UI Automation hears a system alert; AT-SPI, which drops alerts, reads the name change and
// the showing the widget sends. Nothing while the widget is hidden.
void announce(QWidget* widget);

// A message line (an inline error, a status): shown with `text` and announced, hidden when it is
// empty. Shown before its text is set, so that the label's own name
// change is sent while it can be read.
void setMessageLine(QLabel* line, const QString& text);

} // namespace kit
