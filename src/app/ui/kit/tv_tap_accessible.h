#pragma once

#include <QAccessibleWidget>

class TvTap;

// What assistive technology (UI Automation, AT-SPI) reads of a TvTap: its role and states, its
// name, and the press action (and the toggle action of a check box), which run the control's own
// activation as a key press would.
class TvTapAccessible final : public QAccessibleWidget {
public:
    explicit TvTapAccessible(TvTap* tap);

    // Registers the interface for every TvTap; the first call does it, later ones nothing.
    static void install();

    // The text of the labels inside `control`, in reading order, leaving out hidden ones and
    // those of the controls inside it.
    static QString labelsText(const QWidget* control);

    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text t) const override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString& actionName) const override;

private:
    TvTap* tap() const;
};
