#include "ui/widgets/staggered_list.h"

#include "ui/widgets/fade_in_widget.h"

#include <QVBoxLayout>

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
}
