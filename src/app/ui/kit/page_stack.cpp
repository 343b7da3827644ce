#include "ui/kit/page_stack.h"

#include <QVBoxLayout>

PageStack::PageStack(QWidget* loading, QWidget* failure, QWidget* content, QWidget* parent)
    : FramelessStack(parent)
{
    addWidget(loading);
    addWidget(failure);
    addWidget(content);
}

void PageStack::showState(bool loading, bool failed)
{
    showFace(loading ? loadingFace : (failed ? failureFace : contentFace));
}

QWidget* PageStack::centred(QWidget* widget)
{
    auto* face = new QWidget;
    (new QVBoxLayout(face))->addWidget(widget, 0, Qt::AlignCenter);
    return face;
}

QWidget* PageStack::failure(QWidget* text, QWidget* retry, int gap)
{
    auto* face = new QWidget;
    auto* column = new QVBoxLayout(face);
    column->addStretch(1);
    column->addWidget(text);
    if (retry) {
        if (gap > 0)
            column->addSpacing(gap);
        column->addWidget(retry, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return face;
}
