/*
 * Stacks a segment over a body layout that holds what the list shows now. A refresh must start
 * with showState(), which empties the body; when it gives false, the caller goes on with
 * showEmpty() or addRow(), which only append.
 */
#include "ui/widgets/ledger/fin_record_list.h"

#include "ui/kit/clear_layout.h"
#include "ui/kit/flush_layout.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/ledger/fin_empty.h"
#include "ui/widgets/ledger/fin_segment.h"
#include "ui/widgets/spinner.h"

#include <QVBoxLayout>

FinRecordList::FinRecordList(std::function<void(int)> onSegment, QWidget* parent)
    : QWidget(parent)
{
    auto* column = kit::flushColumn(this, 8);
    segment_ = new FinSegment({}, 0, std::move(onSegment));
    column->addWidget(segment_);
    body_ = new QVBoxLayout;
    body_->setSpacing(0);
    column->addLayout(body_);
}

void FinRecordList::addAboveList(QWidget* widget)
{
    auto* column = static_cast<QVBoxLayout*>(layout());
    // The body is the last item of the column, so count() - 1 is the place just before it: index 1
    // at first, index 2 after one added widget. Widgets so keep the order of the calls.
    column->insertWidget(column->count() - 1, widget);
}

bool FinRecordList::showState(bool loading, const std::optional<QString>& error)
{
    kit::clearLayout(body_);
    if (loading) {
        auto* box = new QWidget;
        auto* l = new QVBoxLayout(box);
        l->setContentsMargins(0, 32, 0, 32);
        l->addWidget(new Spinner(28, Theme::gold), 0, Qt::AlignCenter);
        body_->addWidget(box);
        return true;
    }
    if (error) {
        body_->addWidget(new FinEmpty(*error, AppIcon::errorOutline));
        return true;
    }
    return false;
}

void FinRecordList::showEmpty(const QString& text)
{
    body_->addWidget(new FinEmpty(text, AppIcon::inbox));
}

void FinRecordList::addRow(QWidget* row)
{
    body_->addWidget(row);
}
