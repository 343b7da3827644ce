#pragma once

#include <QString>

class QWidget;

namespace kit {

// Qt announces a name change on every setAccessibleName, also with the same text: this sets the
// name only when it differs, so a screen reader hears one change per real change.
void setAccessibleName(QWidget* widget, const QString& name);

} // namespace kit
