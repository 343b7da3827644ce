/*
 * Breaks rows in one routine, arrange(), which serves both measuring and placing, so the height
 * reported for a width matches the rows later laid out at that width. Items handed to addItem()
 * belong to the layout until takeAt() gives them back, and the destructor deletes the rest.
 * Changes to the items or the spacing invalidate the layout, so that its sizes are asked for
 * again. Empty items, such as hidden widgets, take neither room nor spacing.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , hSpacing_(hSpacing)
    , vSpacing_(vSpacing)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::setHorizontalSpacing(int spacing)
{
    hSpacing_ = spacing;
    invalidate();
}

void FlowLayout::setVerticalSpacing(int spacing)
{
    vSpacing_ = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const
{
    // The zero height does no harm: rows stack down from the top and arrange() does not read the
    // height.
    return arrange(QRect(0, 0, width, 0), false);
}

int FlowLayout::rowCount(int width) const
{
    int rows = 0;
    arrange(QRect(0, 0, width, 0), false, &rows);
    return rows;
}

QSize FlowLayout::minimumSize() const
{
    // The widest single item: anything narrower could not hold it.
    QSize size;
    for (const QLayoutItem* item : items_)
        if (!item->isEmpty())
            size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one row.
    int width = 0, height = 0, shown = 0;
    for (const QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const QSize s = item->sizeHint();
        // The first shown item adds no spacing: widths of 40, 60 and 50 with a spacing of 8 give
        // 166.
        width += s.width() + (shown++ ? hSpacing_ : 0);
        height = qMax(height, s.height());
    }
    const QMargins m = contentsMargins();
    return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int FlowLayout::arrange(const QRect& rect, bool apply, int* rows) const
{
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;
    // One row at a time, so each item can be centred on its row's height.
    QList<QPair<QLayoutItem*, QSize>> row;
    int x = 0, y = 0, rowHeight = 0, rowsSeen = 0;
    auto flush = [&] {
        if (row.isEmpty())
            return;
        if (apply) {
            int left = 0;
            for (const auto& [item, size] : row) {
                const int top = area.top() + y + (rowHeight - size.height()) / 2;
                // QRect::right() is the last pixel inside, hence the 1: in an area from 0 and 200
                // wide, a first item of 50 starts at 150.
                const int at = rtl ? area.right() + 1 - left - size.width() : area.left() + left;
                item->setGeometry(QRect(QPoint(at, top), size));
                left += size.width() + hSpacing_;
            }
        }
        // Leaves y one spacing past the row, which the final sum takes off again: two rows of 30
        // with a spacing of 8 give 76, then 68.
        y += rowHeight + vSpacing_;
        ++rowsSeen;
        row.clear();
        x = 0;
        rowHeight = 0;
    };
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        QSize size = item->sizeHint();
        // An item wider than the row is narrowed to it, down to its own minimum.
        size.setWidth(qMax(qMin(size.width(), area.width()), item->minimumSize().width()));
        // Asked only once the width is settled, since a narrowed item may need more height.
        if (item->hasHeightForWidth())
            size.setHeight(item->heightForWidth(size.width()));
        // In a width of 200 with a spacing of 8, two items of 90 end at 188 and a third would end
        // at 286, so it wraps. The first item of a row is taken even when it is too wide.
        if (!row.isEmpty() && x + hSpacing_ + size.width() > area.width())
            flush();
        x += (row.isEmpty() ? 0 : hSpacing_) + size.width();
        rowHeight = qMax(rowHeight, size.height());
        row.append({item, size});
    }
    // The last row is still waiting here, because the loop flushes only when a further item does
    // not fit.
    flush();
    if (rows)
        *rows = rowsSeen;
    const int used = rowsSeen ? y - vSpacing_ : 0;
    return used + m.top() + m.bottom();
}
