#include "ui/kit/recycling_rows.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kit {

namespace {
// Rows kept beyond each edge of the view: Tab reaches them before they are needed, and a small
// scroll shows rows already painted.
constexpr int rowsBeyondView = 2;
} // namespace

RecyclingRows::RecyclingRows(
    QScrollArea* area, int rowHeight, int spacing, QMargins margins, MakeRow make, FillRow fill)
    : area_(area)
    , rowHeight_(rowHeight)
    , spacing_(spacing)
    , margins_(margins)
    , make_(std::move(make))
    , fill_(std::move(fill))
{
    area_->setWidget(this);
    area_->viewport()->installEventFilter(this);
    connect(area_->verticalScrollBar(), &QScrollBar::valueChanged, this, &RecyclingRows::place);
    setCount(0);
}

void RecyclingRows::setCount(int count)
{
    count_ = std::max(count, 0);
    const int height
        = count_ == 0 ? 0 : margins_.top() + count_ * rowHeight_ + (count_ - 1) * spacing_ + margins_.bottom();
    setMinimumHeight(height);
    // Filled again in place: the entries behind the indexes may all have changed.
    for (auto it = filled_.begin(); it != filled_.end();) {
        if (it.key() < count_) {
            fill_(it.value(), it.key());
            ++it;
        } else {
            it.value()->hide();
            spare_ << it.value();
            it = filled_.erase(it);
        }
    }
    place();
}

QList<QWidget*> RecyclingRows::rows() const
{
    return filled_.values();
}

int RecyclingRows::indexOf(const QWidget* widget) const
{
    for (auto it = filled_.cbegin(); it != filled_.cend(); ++it)
        if (widget && (it.value() == widget || it.value()->isAncestorOf(widget)))
            return it.key();
    return -1;
}

QWidget* RecyclingRows::showEntry(int index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    const QRect r = rowRect(index);
    area_->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + spacing_);
    place();
    return filled_.value(index);
}

QRect RecyclingRows::rowRect(int index) const
{
    return QRect(margins_.left(), margins_.top() + index * (rowHeight_ + spacing_),
        width() - margins_.left() - margins_.right(), rowHeight_);
}

void RecyclingRows::place()
{
    const int pitch = rowHeight_ + spacing_;
    const int top = area_->verticalScrollBar()->value() - margins_.top();
    const int first = std::max(0, top / pitch - rowsBeyondView);
    const int last = std::min(count_ - 1, (top + area_->viewport()->height()) / pitch + rowsBeyondView);
    const int focused = indexOf(QApplication::focusWidget());

    for (auto it = filled_.begin(); it != filled_.end();) {
        QWidget* row = it.value();
        if ((it.key() >= first && it.key() <= last) || it.key() == focused) {
            ++it;
            continue;
        }
        row->hide();
        spare_ << row;
        it = filled_.erase(it);
    }
    bool added = false;
    for (int i = first; i <= last; ++i) {
        if (filled_.contains(i))
            continue;
        QWidget* row = spare_.isEmpty() ? nullptr : spare_.takeLast();
        if (!row) {
            row = make_();
            row->setParent(this);
        }
        fill_(row, i);
        filled_.insert(i, row);
        added = true;
    }
    for (auto it = filled_.cbegin(); it != filled_.cend(); ++it) {
        it.value()->setGeometry(rowRect(it.key()));
        it.value()->show();
    }
    // Tab then meets the rows in entry order, whichever widget each one is.
    if (added) {
        QWidget* previous = nullptr;
        for (QWidget* row : std::as_const(filled_)) {
            if (previous)
                setTabOrder(previous, row);
            previous = row;
        }
    }
}

bool RecyclingRows::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == area_->viewport() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void RecyclingRows::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

} // namespace kit
