#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in rows from the leading edge, starting a new row when the next item would
// not fit the width (chips of payment methods, tags). Rows are as high as their tallest item, and
// the height follows the width, so a container grows when its chips wrap.
class FlowLayout final : public QLayout {
public:
    explicit FlowLayout(QWidget* parent = nullptr, int hSpacing = 8, int vSpacing = 8);
    ~FlowLayout() override;

    void setHorizontalSpacing(int spacing);
    void setVerticalSpacing(int spacing);

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

    // The number of rows the items take at `width`.
    int rowCount(int width) const;

private:
    // Places the items in `rect` (or only measures, when apply is false); gives the height used
    // and the number of rows.
    int arrange(const QRect& rect, bool apply, int* rows = nullptr) const;

    QList<QLayoutItem*> items_;
    int hSpacing_;
    int vSpacing_;
};
