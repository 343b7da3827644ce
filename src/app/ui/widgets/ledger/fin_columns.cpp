#include "ui/widgets/ledger/fin_columns.h"

#include "ui/widgets/ledger/columns_layout.h"

#include <QScrollArea>
#include <QVBoxLayout>

FinColumns::FinColumns()
    : scroll_(new QScrollArea)
    , inner_(new QWidget)
    , columns_(new ColumnsLayout(inner_))
    , leftColumn_(new QWidget)
    , left_(new QVBoxLayout(leftColumn_))
{
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    columns_->setContentsMargins(16, 8, 16, 24);
    left_->setContentsMargins(0, 0, 0, 0);
    left_->setSpacing(12);
}

QWidget* FinColumns::finish(QWidget* right, PullToRefresh::Refresh refresh)
{
    left_->addStretch(1);
    columns_->setParts(leftColumn_, right);
    scroll_->setWidget(inner_);
    return new PullToRefresh(scroll_, std::move(refresh));
}
