#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

// A static translucent card: a surface fill at `opacity`, a 1 px border (the outline colour at
// half strength unless given), a faint white sheen from the top-left, and a soft black shadow
// below. It reserves shadowMargins around the card for the shadow; the child sits in the padding.
class GradientCard : public QWidget {
    Q_OBJECT

public:
    static inline const QMargins shadowMargins {12, 4, 12, 20};

    explicit GradientCard(QWidget* child = nullptr, QMargins padding = QMargins(20, 20, 20, 20),
        qreal borderRadius = 20, qreal opacity = 0.9, std::optional<QColor> borderColour = std::nullopt,
        QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    void setChild(QWidget* child);
    QRectF cardRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* child_ = nullptr;
    QMargins padding_;
    qreal radius_;
    qreal opacity_;
    QColor border_;
};
