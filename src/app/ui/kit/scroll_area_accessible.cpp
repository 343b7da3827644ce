/*
 * Builds the accessibility interface of plain scroll areas. install() registers a factory with Qt,
 * and the factory creates a ScrollAreaAccessible for the classes it matches. childCount(), child()
 * and indexOfChild() all read children(), which builds its list afresh on each call, so an index
 * holds only while the same bars and corner stay visible.
 */
#include "ui/kit/scroll_area_accessible.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

namespace {

QAccessibleInterface* scrollAreaFactory(const QString& className, QObject* object)
{
    // The two classes Qt's own interface serves; its subclasses with interfaces of their own
    // (text edits, item views) keep them.
    if ((className != QLatin1String("QScrollArea") && className != QLatin1String("QAbstractScrollArea")) || !object
        || !object->isWidgetType())
        return nullptr;
    // Qt asks once per class name up the inheritance chain, so a subclass without an interface of
    // its own arrives here under its base's name.
    return new ScrollAreaAccessible(static_cast<QAbstractScrollArea*>(object));
}

} // namespace

ScrollAreaAccessible::ScrollAreaAccessible(QAbstractScrollArea* area)
    : QAccessibleWidget(area, QAccessible::Client)
{
}

void ScrollAreaAccessible::install()
{
    static const bool installed = [] {
        QAccessible::installFactory(scrollAreaFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

QWidgetList ScrollAreaAccessible::children() const
{
    auto* area = static_cast<QAbstractScrollArea*>(widget());
    QWidgetList out;
    if (QWidget* viewport = area->viewport())
        out << viewport;
    // The order is the index: with only the vertical bar showing, the viewport is 0 and that bar's
    // container 1.
    for (QScrollBar* bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
        if (bar && bar->isVisible() && bar->parentWidget())
            out << bar->parentWidget();
    }
    if (QWidget* corner = area->cornerWidget(); corner && corner->isVisible())
        out << corner;
    return out;
}

int ScrollAreaAccessible::childCount() const
{
    return int(children().size());
}

QAccessibleInterface* ScrollAreaAccessible::child(int index) const
{
    const QWidgetList list = children();
    if (index < 0 || index >= list.size())
        return nullptr;
    return QAccessible::queryAccessibleInterface(list.at(index));
}

int ScrollAreaAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child || !child->object())
        return -1;
    // An object that is no widget casts to null, which the list never holds, so the answer is -1.
    return int(children().indexOf(qobject_cast<QWidget*>(child->object())));
}
