#pragma once

#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <functional>

class TvTap;

// A row of pill chips, one per item, scrolling sideways when it does not fit. The chip at the
// index is gold with bold dark ink; the others dark with a line-coloured border. A tap reports its
// chip's index, also the selected one's; the chip moves only when the owner sets a new index.
class FinSegment final : public QScrollArea {
    Q_OBJECT

public:
    FinSegment(QStringList items, int index, std::function<void(int)> onChanged, QWidget* parent = nullptr);

    void setItems(const QStringList& items);
    void setIndex(int index);
    int index() const { return index_; }
    QStringList items() const { return items_; }
    // The chip of item `i` (tests tap it).
    TvTap* chip(int i) const;
    int count() const { return int(chips_.size()); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    class Chip;
    void rebuild();

    QStringList items_;
    int index_;
    std::function<void(int)> onChanged_;
    QWidget* row_;
    QList<Chip*> chips_;
};
