#pragma once

class QWidget;

namespace ui {

// The second press of a double click on `button` is not a press of its own. For buttons whose
// action makes something on the panel (an order, an invite code): when the first press's request
// ends before the second press arrives, the button is live again and a double click would make
// two. A second press after the double-click interval is a new press.
void takeDoubleClickAsOnePress(QWidget* button);

} // namespace ui
