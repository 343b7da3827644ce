#include "ui/widgets/staggered_list.h"

#include "ui/widgets/fade_in_widget.h"

#include <QEvent>
#include <QVBoxLayout>

namespace {

// The style sheet makes scroll areas clear with a transparent background, and the style then
// paints that nothing under every repaint that passes through: the list lets it go.
class Unstyled final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
            static_cast<QWidget*>(watched)->setAttribute(Qt::WA_StyledBackground, false);
        return false;
    }
};

} // namespace

StaggeredList::StaggeredList(QList<QWidget*> children, std::chrono::milliseconds itemDelay,
    std::chrono::milliseconds itemDuration, QMargins padding, int spacing, QWidget* parent)
    : QScrollArea(parent)
    , itemDelay_(itemDelay)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* column = new QWidget;
    column->setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(padding);
    layout->setSpacing(spacing);
    for (int i = 0; i < children.size(); ++i) {
        auto* entry = new FadeInWidget(children[i], itemDelay * i, itemDuration, QEasingCurve::OutCubic, {0, 20});
        entries_.append(entry);
        layout->addWidget(entry);
    }
    layout->addStretch(1);
    setWidget(column);
    // The page's backdrop shows through: a clear fill under every repaint would cost a pass of its own.
    viewport()->setAutoFillBackground(false);
    column->setAutoFillBackground(false);
    auto* unstyled = new Unstyled(this);
    for (QWidget* w : {viewport(), static_cast<QWidget*>(column)})
        w->installEventFilter(unstyled);
}

bool StaggeredList::event(QEvent* event)
{
    // No frame and no scroll bar corner: nothing of the list's own to draw.
    if (event->type() == QEvent::Paint)
        return true;
    const bool handled = QScrollArea::event(event);
    // The style sets the attribute as it polishes the list, after any filter has seen the event.
    if (event->type() == QEvent::Polish || event->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_StyledBackground, false);
    return handled;
}
