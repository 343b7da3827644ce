#pragma once

#include <QWidget>

// A finance card: corners of 16, 16 px inside, a 1 px border and a diagonal gradient. The
// highlighted card (the page's main figure) has a gold border and a warmer gradient.
class FinPanel final : public QWidget {
    Q_OBJECT

public:
    explicit FinPanel(QWidget* child, bool highlight = false, QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool highlight() const { return highlight_; }

    static constexpr int radius = 16;
    static constexpr int padding = 16;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_;
    bool highlight_;
};
