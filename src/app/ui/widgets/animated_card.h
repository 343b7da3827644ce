#pragma once

#include "ui/kit/tv_tap.h"

#include <QMargins>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QRgb>

#include <optional>

class DecorativeLoops;
class LoopController;
class OverflowLayer;
class QPainter;
class QVariantAnimation;

// A dark card with a gold outline and glow that breathe (2.5 s each way, on the shared decorative
// driver) and, when it has an action, a press effect: pressing grows the card to 1.02 and
// strengthens the outline; letting go runs the action. Keyboard activation runs the action
// without the press effect. Without an action it takes no focus and does nothing when tapped.
// The card leaves room around itself for its glow (glowMargin); the child sits inside the padding.
// The glow and the pressed shadow may reach past that room, into the space around the card.
class AnimatedCard : public TvTap {
    Q_OBJECT

public:
    static constexpr int breathMs = 2500;
    static constexpr int pressMs = 300;
    static constexpr int glowMargin = 14;
    static constexpr qreal radius = 22;
    // How far past the card's widget its glow and shadow may paint.
    static constexpr int haloReach = 40;

    explicit AnimatedCard(QWidget* child = nullptr, Callback onTap = {}, QMargins padding = QMargins(20, 20, 20, 20),
        QWidget* parent = nullptr, DecorativeLoops* loops = nullptr);
    ~AnimatedCard() override;

    void setCardTap(Callback onTap);
    bool pressed() const { return pressed_; }
    // Eased values: breathing 0..1, scale 1..1.02.
    qreal breath() const;
    qreal scale() const;
    LoopController* breathingController() const { return breathing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // What a frame shows, in the colours' 8-bit form the screen has: a tick that leaves it the
    // same repaints nothing, and one that moves only the glow or the outline repaints only them.
    struct Look {
        QRgb fillEnd = 0;
        QRgb outline = 0;
        QRgb glow = 0;
        int glowBlur = 0;
        bool pressed = false;
        qreal scale = 1.0;
        bool operator==(const Look&) const = default;
        // Neither pressed nor on its way there: the card is drawn from its pictures, unscaled.
        bool atRest() const { return !pressed && scale == 1.0; }
    };
    Look look() const;
    void pressDown();
    void pressUp();
    void pressCancel();
    void refreshAll();
    void breathe();
    QRectF cardBox() const;
    void scaleAboutCentre(QPainter& p) const;
    void paintGlow(QPainter& p) const;
    // Where the breathing glow paints at a blur.
    QRect glowBounds(int blur) const;
    // The card's face (fill and outline) as vectors, at the look of the moment.
    void paintFace(QPainter& p) const;
    // At rest the fill is a cached picture and the outline is drawn from cached corners, so that a
    // breath step repaints the outline's thin ring alone and strokes nothing.
    void updatePictures(const Look& look);
    // The card's solid middle as a widget of its own, opaque, so that a new fill repaints neither
    // the glow nor the page beneath it. Shown at rest only: pressed, the card scales.
    class Face;
    QRect faceRect() const;
    void placeFace();

    LoopController* breathing_;
    QVariantAnimation* hover_;
    QPointer<DecorativeLoops> loops_;
    QPointer<OverflowLayer> halo_;
    Face* face_ = nullptr;
    Callback cardTap_;
    bool pressed_ = false;
    std::optional<Look> shown_;
    QPixmap fill_;
    QRgb fillKey_ = 0;
    QSize picturesSize_;
    qreal picturesDpr_ = 0;
};
