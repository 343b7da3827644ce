/*
 * Holds one process-wide flag, stored before the signal goes out, so listeners reading active()
 * see the new value.
 */
#include "main/window_activity.h"

#include "core/service_slot.h"

WindowActivity& WindowActivity::instance()
{
    return ServiceSlot<WindowActivity>::get("WindowActivity");
}

void WindowActivity::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    emit activeChanged(active);
}
