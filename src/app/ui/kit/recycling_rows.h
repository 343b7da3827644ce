#pragma once

#include <QMap>
#include <QMargins>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace kit {

// The content of a scroll area that lists many entries in rows of one height. Row widgets exist
// only for the entries in view and a few beyond each edge; a row that scrolls out is filled with
// an entry that scrolls in, so 10,000 entries cost the widgets of one screen. Tab and Backtab go
// from entry to entry, scrolling the next one in. The row with the focus keeps its entry while it
// is out of view.
class RecyclingRows final : public QWidget {
public:
    // Makes an empty row (the list takes it); fills a row with the entry at `index`.
    using MakeRow = std::function<QWidget*()>;
    using FillRow = std::function<void(QWidget* row, int index)>;

    // Sets itself as `area`'s widget; `area` must resize it (widgetResizable).
    RecyclingRows(QScrollArea* area, int rowHeight, int spacing, QMargins margins, MakeRow make, FillRow fill);

    // The number of entries; every row is filled again.
    void setCount(int count);
    int count() const { return count_; }
    // The rows that hold an entry, in entry order, and the entry of the row that is or contains
    // `widget` (-1: none).
    QList<QWidget*> rows() const;
    int indexOf(const QWidget* widget) const;
    // The row holding `index` while it is in view (or kept for its focus), else nullptr.
    QWidget* rowAt(int index) const { return filled_.value(index); }
    // The row holding `index`, made and scrolled into view.
    QWidget* showEntry(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the entries in view (and the margin around them) their rows and hands the rest back.
    void place();
    QRect rowRect(int index) const;

    QScrollArea* area_;
    int rowHeight_;
    int spacing_;
    QMargins margins_;
    MakeRow make_;
    FillRow fill_;
    int count_ = 0;
    QMap<int, QWidget*> filled_;
    QList<QWidget*> spare_;
};

} // namespace kit
