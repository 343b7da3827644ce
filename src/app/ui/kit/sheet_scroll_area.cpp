/*
 * Shares one drag between a list and the BottomSheet around it. Each step goes to dragBy(), which
 * gives it whole to either the sheet or the scroll bar; endDrag() settles the sheet if any step
 * moved it.
 */
#include "ui/kit/sheet_scroll_area.h"

#include "ui/kit/bottom_sheet.h"
#include "ui/kit/content_drag.h"

#include <QScrollBar>

#include <cmath>

SheetScrollArea::SheetScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    drag_ = new ContentDrag(viewport(),
        {[this](qreal) { return sheet() != nullptr; }, [this](qreal dy) { dragBy(dy); }, [this] { endDrag(); }});
}

BottomSheet* SheetScrollArea::sheet() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* s = qobject_cast<BottomSheet*>(w))
            return s;
    return nullptr;
}

void SheetScrollArea::dragBy(qreal dy)
{
    BottomSheet* s = sheet();
    QScrollBar* bar = verticalScrollBar();
    const int step = int(std::lround(dy));
    // Scroll values grow downwards while an upward dy is negative, hence the subtraction: a dy of
    // -12 takes the bar from 0 to 12.
    if (dy < 0) {
        // Up: the sheet rises to its maximum before the list moves.
        if (s && s->extent() < s->options().maximum - 1e-6) {
            s->dragBy(dy);
            moved_ = s;
        } else {
            bar->setValue(bar->value() - step);
        }
    } else if (dy > 0) {
        // Down: the list goes back to its top before the sheet moves.
        if (bar->value() > bar->minimum()) {
            bar->setValue(bar->value() - step);
        } else if (s) {
            s->dragBy(dy);
            moved_ = s;
        }
    }
}

void SheetScrollArea::endDrag()
{
    if (BottomSheet* s = moved_.data()) {
        // Emptied before settling, so the next drag starts with no sheet; one that only scrolls
        // the list then settles nothing.
        moved_.clear();
        s->settle();
    }
}
