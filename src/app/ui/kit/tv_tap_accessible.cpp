#include "ui/kit/tv_tap_accessible.h"

#include "ui/kit/scroll_area_accessible.h"
#include "ui/kit/tv_tap.h"

#include <QPointer>

namespace {

QAccessibleInterface* tapFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("TvTap") || !object || !object->isWidgetType())
        return nullptr;
    return new TvTapAccessible(static_cast<TvTap*>(object));
}

void collectLabels(const QWidget* widget, QStringList& out)
{
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || child->isHidden() || qobject_cast<TvTap*>(child))
            continue;
        if (!child->accessibleName().isEmpty()) {
            out.append(child->accessibleName());
            continue;
        }
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(child);
        if (iface && iface->role() == QAccessible::StaticText) {
            const QString text = iface->text(QAccessible::Name).simplified();
            if (!text.isEmpty())
                out.append(text);
            continue;
        }
        collectLabels(child, out);
    }
}

} // namespace

TvTapAccessible::TvTapAccessible(TvTap* tap)
    : QAccessibleWidget(tap, QAccessible::Button)
{
}

void TvTapAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(tapFactory);
        // Installed with the controls' interface, before any client can ask for a child.
        ScrollAreaAccessible::install();
        return true;
    }();
    Q_UNUSED(installed);
}

QString TvTapAccessible::labelsText(const QWidget* control)
{
    QStringList parts;
    collectLabels(control, parts);
    return parts.join(u' ');
}

TvTap* TvTapAccessible::tap() const
{
    return static_cast<TvTap*>(widget());
}

QAccessible::Role TvTapAccessible::role() const
{
    switch (tap()->accessibleRole()) {
    case TvTap::AccessibleRole::checkBox:
        return QAccessible::CheckBox;
    case TvTap::AccessibleRole::radioButton:
        return QAccessible::RadioButton;
    case TvTap::AccessibleRole::pageTab:
        return QAccessible::PageTab;
    case TvTap::AccessibleRole::group:
        return QAccessible::Grouping;
    case TvTap::AccessibleRole::button:
        break;
    }
    return QAccessible::Button;
}

QAccessible::State TvTapAccessible::state() const
{
    QAccessible::State s = QAccessibleWidget::state();
    const TvTap* control = tap();
    if (control->accessibleRole() == TvTap::AccessibleRole::group)
        return s;
    if (!control->accessibleAvailable()) {
        s.disabled = true;
        s.focusable = false;
    }
    s.busy = control->accessibleBusy();
    switch (control->accessibleRole()) {
    case TvTap::AccessibleRole::checkBox:
    case TvTap::AccessibleRole::radioButton:
        s.checkable = true;
        s.checked = control->accessibleChecked();
        break;
    case TvTap::AccessibleRole::pageTab:
        s.selectable = true;
        s.selected = control->accessibleChecked();
        break;
    case TvTap::AccessibleRole::button:
    case TvTap::AccessibleRole::group:
        break;
    }
    return s;
}

QString TvTapAccessible::text(QAccessible::Text t) const
{
    if (t != QAccessible::Name)
        return QAccessibleWidget::text(t);
    const QString name = tap()->accessibleName();
    return name.isEmpty() ? labelsText(tap()) : name;
}

QStringList TvTapAccessible::actionNames() const
{
    if (tap()->accessibleRole() == TvTap::AccessibleRole::group)
        return QAccessibleWidget::actionNames();
    QStringList names {pressAction()};
    if (tap()->accessibleRole() == TvTap::AccessibleRole::checkBox)
        names.append(toggleAction());
    for (const QString& name : QAccessibleWidget::actionNames())
        if (!names.contains(name))
            names.append(name);
    return names;
}

void TvTapAccessible::doAction(const QString& actionName)
{
    const TvTap::AccessibleRole role = tap()->accessibleRole();
    const bool toggles = actionName == toggleAction() && role == TvTap::AccessibleRole::checkBox;
    const bool presses = actionName == pressAction() && role != TvTap::AccessibleRole::group;
    if (!presses && !toggles) {
        QAccessibleWidget::doAction(actionName);
        return;
    }
    if (!tap()->accessibleAvailable())
        return;
    // After the caller's request is answered: the action may close the page the control is on.
    QPointer<TvTap> control(tap());
    QMetaObject::invokeMethod(
        control,
        [control] {
            if (control && control->accessibleAvailable())
                control->activate();
        },
        Qt::QueuedConnection);
}

QStringList TvTapAccessible::keyBindingsForAction(const QString& actionName) const
{
    if (actionName == pressAction() || actionName == toggleAction())
        return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(actionName);
}
