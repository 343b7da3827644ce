#include "ui/kit/accessible_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QWidget>

namespace {

constexpr char roleProperty[] = "kitPaintedTextRole";

class PaintedTextAccessible final : public QAccessibleWidget {
public:
    PaintedTextAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Text to read, not a stop for the keyboard.
        s.focusable = false;
        s.readOnly = true;
        return s;
    }
};

QAccessibleInterface* paintedTextFactory(const QString&, QObject* object)
{
    // Asked once per class of the object, most derived first: the first ask decides.
    if (!object || !object->isWidgetType())
        return nullptr;
    const QVariant role = object->property(roleProperty);
    if (!role.isValid())
        return nullptr;
    return new PaintedTextAccessible(static_cast<QWidget*>(object),
        role.toInt() == int(kit::PaintedTextRole::alert) ? QAccessible::AlertMessage : QAccessible::StaticText);
}

} // namespace

namespace kit {

void exposePaintedText(QWidget* widget, PaintedTextRole role)
{
    static const bool installed = [] {
        QAccessible::installFactory(paintedTextFactory);
        return true;
    }();
    Q_UNUSED(installed);
    if (widget)
        widget->setProperty(roleProperty, int(role));
}

void announce(QWidget* widget)
{
    if (!widget || !widget->isVisible())
        return;
    QAccessibleEvent event(widget, QAccessible::Alert);
    QAccessible::updateAccessibility(&event);
}

void setMessageLine(QLabel* line, const QString& text)
{
    if (!line)
        return;
    if (text.isEmpty()) {
        line->hide();
        line->setText(text);
        return;
    }
    line->show();
    line->setText(text);
    // Also the same text again: the person tried again and is told again.
    announce(line);
}

} // namespace kit
