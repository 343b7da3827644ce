#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QVariantAnimation;

// The small circular progress indicator: a gold arc that turns and breathes in length, for busy
// buttons, the QR box and list loading. It animates only while shown (like VelorLoader, it runs on
// the page's frame ticker, which pauses with the window).
class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(int size = 24, QColor colour = {}, QWidget* parent = nullptr);

    QColor colour() const { return colour_; }
    void setColour(const QColor& colour);
    // The animation's value, 0..1 over one period.
    qreal phase() const;
    bool isAnimating() const;

    // Paints the arc at phase t (0..1) in the largest square centred in `area`.
    static void paint(QPainter& painter, const QRectF& area, qreal t, const QColor& colour);

    QSize sizeHint() const override { return {size_, size_}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int periodMs = 1400;

    // Tests and the gallery: hold the arc at phase t.
    void setPhaseForTesting(qreal t);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    QColor colour_;
    QVariantAnimation* spin_;
};
