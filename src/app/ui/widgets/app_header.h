#pragma once

#include <QWidget>

// The large product title (the product name with its edition, through a white gradient) over a
// pill with the tagline "安全网络连接", centred; for the top of document pages.
class AppHeader : public QWidget {
    Q_OBJECT

public:
    explicit AppHeader(QWidget* parent = nullptr);

    QString title() const;
    QString tagline() const;
    // The title font at the largest size (at most the full one) at which the whole name fits
    // `width`; the name is never elided.
    QFont fittedTitleFont(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont titleFont() const;
    QFont taglineFont() const;
};
