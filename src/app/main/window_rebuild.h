#pragma once

#include <QMetaObject>

// The widget side of LocaleController::rebuildAll: after the current event has been handled,
// sends QEvent::LanguageChange to every window (and so to every widget in it); nothing while no
// window exists.
namespace windowrebuild {

// Sends the event now (the body of the posted step).
void rebuildAllWindows();
// Makes LocaleController::rebuildAll reach the windows; the composition root calls it once.
QMetaObject::Connection connect();

} // namespace windowrebuild
