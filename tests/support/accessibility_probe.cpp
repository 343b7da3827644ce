/*
 * Gathers the accessibility events Qt sends and walks the tree of accessible interfaces for tests
 * to inspect. Qt's update handler is a plain function with no context argument, so the events land
 * in one process-wide list, which the log object empties when it is made and when it goes. The
 * control list is a filter over the tree walk and keeps its order.
 */
#include "support/accessibility_probe.h"

#include <QWidget>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>

namespace tst {
namespace {

QList<AccessibleEvent>& recorded()
{
    static QList<AccessibleEvent> events;
    return events;
}

void record(QAccessibleEvent* event)
{
    // Copied out because the event belongs to its sender; the object is held by a QPointer, which
    // reads null once the object is deleted.
    AccessibleEvent r {event->object(), event->type(), {}, {}};
    if (event->type() == QAccessible::StateChanged)
        r.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
    if (QAccessibleInterface* iface = event->accessibleInterface())
        r.name = iface->text(QAccessible::Name);
    recorded().append(r);
}

void collect(QAccessibleInterface* iface, QList<QAccessibleInterface*>& out)
{
    // Stopping here drops the whole subtree of an invisible interface; a null child is skipped
    // too.
    if (!iface || iface->state().invisible)
        return;
    out.append(iface);
    for (int i = 0; i < iface->childCount(); ++i)
        collect(iface->child(i), out);
}

} // namespace

bool activateAccessibility()
{
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform)
        return false;
    platform->setActive(true);
    return QAccessible::isActive();
}

AccessibleEventLog::AccessibleEventLog()
{
    recorded().clear();
    // Qt has a single update handler, so a second log would empty the shared list, and its end
    // would stop recording for the first.
    QAccessible::installUpdateHandler(record);
}

AccessibleEventLog::~AccessibleEventLog()
{
    QAccessible::installUpdateHandler(nullptr);
    recorded().clear();
}

const QList<AccessibleEvent>& AccessibleEventLog::events() const
{
    return recorded();
}

QList<AccessibleEvent> AccessibleEventLog::of(const QObject* object, QAccessible::Event type) const
{
    QList<AccessibleEvent> out;
    // Events of an object deleted since then no longer match its old address, as their pointer has
    // become null.
    for (const AccessibleEvent& r : recorded())
        if (r.object == object && r.type == type)
            out.append(r);
    return out;
}

QStringList AccessibleEventLog::names(QAccessible::Event type) const
{
    QStringList out;
    for (const AccessibleEvent& r : recorded())
        if (r.type == type)
            out.append(r.name);
    return out;
}

QAccessibleInterface* accessibleOf(QObject* object)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(object);
    if (!iface)
        qFatal("no accessible interface");
    return iface;
}

bool isAccessibleControl(QAccessibleInterface* iface)
{
    // Decided by role, since an editable field need not offer a press or toggle action.
    if (iface->role() == QAccessible::EditableText)
        return true;
    QAccessibleActionInterface* actions = iface->actionInterface();
    if (!actions)
        return false;
    const QStringList names = actions->actionNames();
    return names.contains(QAccessibleActionInterface::pressAction())
        || names.contains(QAccessibleActionInterface::toggleAction());
}

QString describeAccessible(QAccessibleInterface* iface)
{
    // Interfaces without a QObject behind them, such as item view cells, are described with "?"
    // and an empty object name.
    QObject* o = iface->object();
    return QStringLiteral("%1 '%2' (role %3, name '%4')")
        .arg(o ? QString::fromLatin1(o->metaObject()->className()) : QStringLiteral("?"),
            o ? o->objectName() : QString(), QString::number(int(iface->role())), iface->text(QAccessible::Name));
}

QList<QAccessibleInterface*> shownAccessibles(QWidget* root)
{
    QList<QAccessibleInterface*> out;
    collect(accessibleOf(root), out);
    return out;
}

QList<QAccessibleInterface*> accessibleControls(QWidget* root)
{
    QList<QAccessibleInterface*> out;
    for (QAccessibleInterface* iface : shownAccessibles(root))
        if (isAccessibleControl(iface))
            out.append(iface);
    return out;
}

} // namespace tst
