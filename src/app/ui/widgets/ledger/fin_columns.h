#pragma once

#include "ui/kit/pull_to_refresh.h"

class ColumnsLayout;
class QScrollArea;
class QVBoxLayout;
class QWidget;

// Builds the scrolling body of a finance page: a column of cards 12 px apart and one card beside
// it from ColumnsLayout::wideFrom (below it in a narrower window), 16 px from the sides, under a
// pull that refreshes the page.
class FinColumns final {
public:
    FinColumns();

    // The left column: the page adds its cards.
    QVBoxLayout* left() const { return left_; }
    ColumnsLayout* columns() const { return columns_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Puts `right` beside the left column; gives the body to show.
    QWidget* finish(QWidget* right, PullToRefresh::Refresh refresh);

private:
    QScrollArea* scroll_;
    QWidget* inner_;
    ColumnsLayout* columns_;
    QWidget* leftColumn_;
    QVBoxLayout* left_;
};
