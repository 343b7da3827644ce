#pragma once

#include <QLayout>

// The finance pages' two parts: from 900 px of width side by side, top-aligned and centred in at
// most 1100 px (the first 380 px wide, 16 px apart); narrower, one above the other, 12 px apart.
class ColumnsLayout final : public QLayout {
public:
    explicit ColumnsLayout(QWidget* parent = nullptr);
    ~ColumnsLayout() override;

    void setParts(QWidget* first, QWidget* second);
    // The width of the whole layout (margins included) from which the parts stand side by side.
    static constexpr int wideFrom = 900;
    static constexpr int maxWidth = 1100;
    static constexpr int firstWidth = 380;
    bool wide() const { return wide_; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    int arrange(const QRect& rect, bool apply);
    static int heightOf(QLayoutItem* item, int width);

    QList<QLayoutItem*> items_;
    bool wide_ = false;
};
