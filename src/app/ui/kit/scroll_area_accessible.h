#pragma once

#include <QAccessibleWidget>

class QAbstractScrollArea;

// What assistive technology reads of a scroll area: its viewport, the containers of its visible
// scroll bars and its corner widget, as Qt's own interface gives them. Unlike Qt's, asking for a
// child that is no longer there (a client's index from before a scroll bar hid) gives none
// instead of reading past the end of the list.
class ScrollAreaAccessible final : public QAccessibleWidget {
public:
    explicit ScrollAreaAccessible(QAbstractScrollArea* area);

    // Registers the interface for every scroll area; the first call does it, later ones nothing.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;

private:
    QWidgetList children() const;
};
