#include "main/window_activity.h"

WindowActivity& WindowActivity::instance()
{
    static WindowActivity activity;
    return activity;
}

void WindowActivity::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    emit activeChanged(active);
}
