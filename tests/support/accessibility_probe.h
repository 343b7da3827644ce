#pragma once

#include <QAccessible>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

// What assistive technology reads of widgets, through the Qt accessibility interfaces that both
// bridges (UI Automation, AT-SPI) use.
namespace tst {

// Switches Qt's accessibility on as a running screen reader does: Qt sends its events only then.
bool activateAccessibility();

struct AccessibleEvent {
    QPointer<QObject> object;
    QAccessible::Event type;
    QAccessible::State changed; // for StateChanged
    QString name;
};

// Keeps what is sent to assistive technology while it lives (one at a time).
class AccessibleEventLog {
public:
    AccessibleEventLog();
    ~AccessibleEventLog();
    Q_DISABLE_COPY_MOVE(AccessibleEventLog)

    const QList<AccessibleEvent>& events() const;
    QList<AccessibleEvent> of(const QObject* object, QAccessible::Event type) const;
    // The names the events of that type carried.
    QStringList names(QAccessible::Event type) const;
};

// The interface of `object`; the test process stops when there is none.
QAccessibleInterface* accessibleOf(QObject* object);

// What a user can act on: a press or toggle action, or an editable field (panes that take focus to
// scroll are not).
bool isAccessibleControl(QAccessibleInterface* iface);

// Class, object name, role and name, for a failure message.
QString describeAccessible(QAccessibleInterface* iface);

// The shown interfaces under `root`, depth first, and the controls among them.
QList<QAccessibleInterface*> shownAccessibles(QWidget* root);
QList<QAccessibleInterface*> accessibleControls(QWidget* root);

} // namespace tst
