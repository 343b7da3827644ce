#include "ui/kit/accessible_name.h"

#include <QWidget>

namespace kit {

void setAccessibleName(QWidget* widget, const QString& name)
{
    if (widget && widget->accessibleName() != name)
        widget->setAccessibleName(name);
}

} // namespace kit
