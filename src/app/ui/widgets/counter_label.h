#pragma once

#include "ui/theme/app_theme.h"

#include <QWidget>

// A one-line counter (a connected time, a countdown) in a theme text style with tabular figures,
// so its width stays put while it counts.
class CounterLabel : public QWidget {
    Q_OBJECT

public:
    explicit CounterLabel(AppTheme::TextStyle style = AppTheme::TextStyle::bodyLarge, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setTextStyle(AppTheme::TextStyle style);
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    QFont font_;
    QColor colour_;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
};
