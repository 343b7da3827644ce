#pragma once

#include "ui/kit/tv_tap.h"

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRegion>
#include <QTransform>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BrandBackground;
class LoopController;
class QVariantAnimation;

enum class ShieldCoreState { disconnected, connecting, connected };

// The home page's large round connect button: image layers (dial, orbits, shield, rim) that
// cross-fade with the state, a state-coloured backdrop, glowing nodes on tilted orbits, and the
// state's effects (a breathing ring; pulses and dust; two comets throwing sparks). All continuous
// motion follows one clock that the shared decorative driver advances, so with motion effects off
// or the window hidden or idle the button stands still. The widget is larger than the button so
// that the backdrop and effects may reach past it; only the button's box takes the pointer.
class ShieldCoreV15 final : public TvTap {
    Q_OBJECT

public:
    explicit ShieldCoreV15(qreal size = 220, QWidget* parent = nullptr);
    ~ShieldCoreV15() override;

    void setState(ShieldCoreState state);
    ShieldCoreState state() const { return state_; }
    // None makes the button inert: no press feedback, the arrow cursor.
    void setTapHandler(std::function<void()> onTap);
    bool tappable() const { return bool(onTap_); }

    qreal size() const { return size_; }
    // Decorative time in seconds.
    double time() const { return time_; }
    bool pressed() const { return pressed_; }
    bool hovered() const { return hovered_; }
    // The whole box's scale now (press and hover).
    qreal boxScale() const { return boxScale_; }
    // The button's box (1.16 × size), centred in the widget.
    QRectF box() const;
    // The rim's opacity now: it cross-fades in while connecting and out after, and pulses with
    // the decorative time while effects are on.
    qreal rimOpacity() const;

    // One step of the decorative time from a clock value (0..1 over 60 s, wrapping): at most 0.6 s.
    static double advance(double time, double lastClockValue, double clockValue);

    struct Spark {
        QPointF position;
        qreal radius = 0;
        qreal opacity = 0;
    };
    // The spark of spawn n and comet j at decorative time t around `centre`; none when dead.
    static std::optional<Spark> spark(qint64 n, int j, double t, QPointF centre, qreal size);

    // Layer opacities the state leads to (dial silver, dial gold, orbits, shield silver,
    // connecting, gold).
    static std::array<qreal, 6> layerTargets(ShieldCoreState state);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Tests: every frame draws the spots as shapes and copies the shield's whole square, instead of
    // the kept spots and the shield's painted part.
    void setDrawnDirectlyForTesting(bool directly);
    // The gallery: sets the decorative time and finishes running fades.
    void setTimeForTesting(double time);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void onClock(double value);
    void updateScale();
    void setHovered(bool hovered);
    void loadImages();
    void paintAmbient(QPainter& p, ShieldCoreState state, qreal opacity) const;
    // The layers that read no decorative time (backdrop, dial group), kept as one picture at the
    // box's scale.
    const QPixmap& steadyLayers();
    // The same laid on the page's backdrop, opaque: drawn where the background leaves the
    // backdrop under the button to it.
    const QPixmap& steadyOnBackdrop();
    // The shields and the rim at the box's scale and the beat's step, kept as one picture of the
    // part they paint, for each step of the beat.
    struct ShieldPicture {
        QPixmap picture;
        QPointF at;
        QRect area;
    };
    const ShieldPicture& shieldLayers(bool effects);
    // The beat's scale in thousandths above 1 at decorative time t.
    int beatStep(double t, bool effects) const;
    QRectF imageBox() const;
    // Press and hover scale the whole box about the widget's centre.
    QTransform boxTransform() const;
    void paintOrbitNodes(QPainter& p, bool effects, const QRegion& region) const;
    void paintFx(QPainter& p, bool effects, const QRegion& region) const;
    // The disconnected ring at decorative time t, in the 8-bit colour the screen shows.
    static QColor ringColour(double t, bool effects);
    // At rest while disconnected only the ring reads the time: the square it is drawn in.
    std::optional<QRect> restingRingBox() const;

    qreal size_;
    ShieldCoreState state_ = ShieldCoreState::disconnected;
    ShieldCoreState previousState_ = ShieldCoreState::disconnected;
    std::function<void()> onTap_;
    LoopController* clock_;
    double time_ = 0;
    double lastClockValue_ = 0;
    double stateChangedAt_ = 0;
    bool pressed_ = false;
    bool hovered_ = false;
    qreal boxScale_ = 1.0;
    // Cross-fades: the layer opacities move from `from` to the state's targets.
    std::array<qreal, 6> fromLayers_ {};
    std::array<qreal, 6> layers_ {};
    qreal rimFrom_ = 0;
    qreal rimLevel_ = 0;
    qreal orbitScale_ = 0.92;
    qreal orbitScaleFrom_ = 0.92;
    QVariantAnimation* layerFade_;
    QVariantAnimation* orbitGrow_;
    QVariantAnimation* ambientFade_;
    QVariantAnimation* scaleAnim_;
    std::array<QPixmap, 7> images_;
    int imagesVersion_ = 0;
    struct SteadyKey {
        ShieldCoreState state;
        ShieldCoreState previous;
        qreal fade;
        std::array<qreal, 3> dial;
        qreal orbitScale;
        QSize size;
        qreal dpr;
        int images;
        bool operator==(const SteadyKey&) const = default;
    };
    std::optional<SteadyKey> steadyKey_;
    QPixmap steady_;
    // The steady picture under the box's scale, while that is not 1.
    std::optional<qreal> steadyScale_;
    QPixmap steadyScaled_;
    QPointer<BrandBackground> backdrop_;
    struct BackdropKey {
        qint64 steady;
        qint64 backdrop;
        QPoint at;
        bool operator==(const BackdropKey&) const = default;
    };
    std::optional<BackdropKey> backdropKey_;
    QPixmap onBackdrop_;
    struct ShieldKey {
        std::array<qreal, 4> opacities;
        int beat;
        qreal boxScale;
        QSize size;
        qreal dpr;
        int images;
        bool directly;
        bool operator==(const ShieldKey&) const = default;
    };
    std::vector<std::pair<ShieldKey, ShieldPicture>> shields_;
    class SpotSprites;
    std::unique_ptr<SpotSprites> sprites_;
    // The ring colour that the last tick asked to be painted.
    std::optional<QRgb> ringShown_;
};
