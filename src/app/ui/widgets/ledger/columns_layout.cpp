#include "ui/widgets/ledger/columns_layout.h"

#include <QWidget>

ColumnsLayout::ColumnsLayout(QWidget* parent)
    : QLayout(parent)
{
}

ColumnsLayout::~ColumnsLayout()
{
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void ColumnsLayout::setParts(QWidget* first, QWidget* second)
{
    addWidget(first);
    addWidget(second);
}

void ColumnsLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* ColumnsLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int ColumnsLayout::heightOf(QLayoutItem* item, int width)
{
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

int ColumnsLayout::heightForWidth(int width) const
{
    return const_cast<ColumnsLayout*>(this)->arrange(QRect(0, 0, width, 0), false);
}

QSize ColumnsLayout::sizeHint() const
{
    const int w = 600;
    return {w, heightForWidth(w)};
}

QSize ColumnsLayout::minimumSize() const
{
    const QMargins m = contentsMargins();
    return {m.left() + m.right() + 200, 0};
}

void ColumnsLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int ColumnsLayout::arrange(const QRect& rect, bool apply)
{
    if (items_.size() < 2)
        return 0;
    const QMargins m = contentsMargins();
    const QRect inner = rect.marginsRemoved(m);
    const bool wide = rect.width() >= wideFrom;
    if (apply)
        wide_ = wide;
    if (wide) {
        const int w = qMin(inner.width(), maxWidth);
        const int x = inner.x() + (inner.width() - w) / 2;
        const int secondW = w - firstWidth - 16;
        const int h1 = heightOf(items_[0], firstWidth);
        const int h2 = heightOf(items_[1], secondW);
        if (apply) {
            items_[0]->setGeometry(QRect(x, inner.y(), firstWidth, h1));
            items_[1]->setGeometry(QRect(x + firstWidth + 16, inner.y(), secondW, h2));
        }
        return m.top() + qMax(h1, h2) + m.bottom();
    }
    const int h1 = heightOf(items_[0], inner.width());
    const int h2 = heightOf(items_[1], inner.width());
    if (apply) {
        items_[0]->setGeometry(QRect(inner.x(), inner.y(), inner.width(), h1));
        items_[1]->setGeometry(QRect(inner.x(), inner.y() + h1 + 12, inner.width(), h2));
    }
    return m.top() + h1 + 12 + h2 + m.bottom();
}
