#include "main/activity_listener.h"

#include "main/window_activity.h"

void ActivityListener::onWindowFocus()
{
    WindowActivity::instance().setActive(true);
    if (setFocused_)
        setFocused_(true);
}

void ActivityListener::onWindowBlur()
{
    if (setFocused_)
        setFocused_(false);
}

void ActivityListener::onWindowRestore()
{
    WindowActivity::instance().setActive(true);
}

void ActivityListener::onWindowMinimize()
{
    WindowActivity::instance().setActive(false);
}
