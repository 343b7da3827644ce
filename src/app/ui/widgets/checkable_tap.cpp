#include "ui/widgets/checkable_tap.h"

#include <QEvent>
#include <QPainter>

CheckableTap::CheckableTap(bool checked, QWidget* parent)
    : TvTap(parent)
    , checked_(checked)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setScalesWithFocus(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleRole(AccessibleRole::checkBox);
    setAccessibleChecked(checked_);
    setOnTap([this] { flipByUser(); });
}

void CheckableTap::setChecked(bool checked)
{
    if (checked == checked_)
        return;
    checked_ = checked;
    checkedChange();
    setAccessibleChecked(checked_);
    update();
    emit toggled(checked_);
}

void CheckableTap::toggle()
{
    setChecked(!checked_);
}

void CheckableTap::flipByUser()
{
    if (!isEnabled())
        return;
    toggle();
    emit clicked(checked_);
}

void CheckableTap::preparePainter(QPainter& painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(focusTransform());
    if (!isEnabled())
        painter.setOpacity(0.38);
}

void CheckableTap::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    TvTap::changeEvent(event);
}
