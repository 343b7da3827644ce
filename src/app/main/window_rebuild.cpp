/*
 * Turns the locale controller's rebuild request into LanguageChange events for the parentless
 * top-level widgets. The zero-delay timer lets the code that raised the request finish before any
 * widget reacts.
 */
#include "main/window_rebuild.h"

#include "l10n/locale_controller.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace windowrebuild {

void rebuildAllWindows()
{
    // A window with a parent gets the event through its parent.
    const QWidgetList windows = QApplication::topLevelWidgets();
    // Handling the event in one window may delete another, so the windows are held weakly and
    // checked again before each send.
    QList<QPointer<QWidget>> roots;
    for (QWidget* w : windows) {
        if (!w->parentWidget())
            roots.append(w);
    }
    for (const QPointer<QWidget>& w : roots) {
        if (!w)
            continue;
        QEvent event(QEvent::LanguageChange);
        QCoreApplication::sendEvent(w, &event);
    }
}

QMetaObject::Connection connect()
{
    return QObject::connect(&LocaleController::notifier(), &LocaleNotifier::rebuildRequested, [] {
        auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        if (!app || QApplication::topLevelWidgets().isEmpty())
            return;
        QTimer::singleShot(0, app, &rebuildAllWindows);
    });
}

} // namespace windowrebuild
