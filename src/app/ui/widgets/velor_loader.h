#pragma once

#include <QColor>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <optional>

class QPainter;
class QVariantAnimation;

// The loading indicator: a pulsing core inside two counter-rotating rings of arcs, turning once
// every 2 s, optionally with a line of status tips under it that changes every 2 s (tips from the
// message set; none outside the application's scope). It animates only while shown.
class VelorLoader : public QWidget {
    Q_OBJECT

public:
    // colour none: gold.
    explicit VelorLoader(
        qreal size = 48, std::optional<QColor> colour = std::nullopt, bool showTips = false, QWidget* parent = nullptr);

    qreal emblemSize() const { return size_; }
    QColor colour() const { return colour_; }

    // The tip shown now (empty without tips).
    QString currentTip() const;
    // The animation's value, 0..1.
    qreal phase() const;
    bool isAnimating() const;

    // Paints the emblem at phase t (0..1) fitting the shorter side of `area`, centred.
    static void paintEmblem(QPainter& painter, const QRectF& area, qreal t, const QColor& colour);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int periodMs = 2000;
    static constexpr int tipMs = 2000;
    // Room on every side of the emblem for the glow of its outer arcs.
    static constexpr int glowRoom = 4;

    // Tests: the next tip, as if its 2 s had passed.
    void rotateTipForTesting() { rotateTip(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rotateTip();
    void loadTips();
    QRectF emblemRect() const;

    qreal size_;
    QColor colour_;
    bool showTips_;
    QVariantAnimation* spin_;
    QVariantAnimation* tipFade_;
    QTimer tipTimer_;
    QStringList tips_;
    int tipIndex_ = 0;
    bool tipsLoaded_ = false;
};
