/*
 * Turns the application's key, mouse and touch events into one input mode and signals when that
 * mode changes. Events are only observed and go on to the base filter.
 */
#include "ui/kit/focus_highlight.h"

#include "core/service_slot.h"

#include <QCoreApplication>
#include <QEvent>

FocusHighlight::FocusHighlight()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        setParent(app);
        app->installEventFilter(this);
    }
}

FocusHighlight& FocusHighlight::instance()
{
    return ServiceSlot<FocusHighlight>::get("FocusHighlight");
}

void FocusHighlight::setMode(Mode mode)
{
    // Input of the same kind repeats, so listeners hear only of a real switch.
    if (mode == mode_)
        return;
    mode_ = mode;
    emit modeChanged(mode);
}

bool FocusHighlight::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        setMode(Mode::keyboard);
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        setMode(Mode::pointer);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
