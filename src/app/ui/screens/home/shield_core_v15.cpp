/*
 * Paints a round button with three states and animates the way between them. A looping clock feeds
 * onClock, which advances a time in seconds that the moving parts are computed from, while
 * separate animations fade the layers, grow the orbits and scale the box on hover or press. To
 * keep a frame cheap, the slow layers are kept as ready pictures behind keys that list what they
 * depend on, and small spots are kept as sprites. paintEvent copies the steady layers, draws the
 * orbit nodes, copies the shield and then draws the effects on top. Whatever changes the look of a
 * kept picture must therefore appear in its key, or the old picture stays on screen.
 */
#include "ui/screens/home/shield_core_v15.h"

#include "platform/folders.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/loop_controller.h"
#include "ui/motion/motion_policy.h"
#include "ui/widgets/brand_background.h"

#include <QDir>
#include <QEnterEvent>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>
#include <random>

namespace {

constexpr double pi = 3.14159265358979323846;

// An easing curve from (0, 0) to (1, 1), given by its two control points.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

// An ellipse in the 400 unit canvas of paintOrbitNodes: radii in those units, tilt in degrees,
// speed in radians a second before the state's pace is applied. A negative speed runs the other
// way round.
struct OrbitDef {
    double rx, ry, tilt, speed;
};
// `orbit` is an index into the orbits table and `phase` the angle in radians at time zero.
// `radius` is the solid core; the glow reaches 3.2 times as far.
struct OrbitNode {
    int orbit;
    double phase, radius;
    QRgb colour;
};
constexpr OrbitDef orbits[] = {{134, 44, -12, 1.25}, {126, 50, 28, -1.05}, {124, 48, -38, 0.92}};
constexpr OrbitNode nodes[] = {{0, 0.2, 3.8, 0xFFFFF4C2}, {0, 3.35, 3.0, 0xFFF0C14D}, {1, 1.1, 3.6, 0xFFFFF2B8},
    {1, 4.2, 2.8, 0xFFE6B23C}, {2, 2.2, 3.4, 0xFFFFEFA8}, {2, 5.3, 2.6, 0xFFDFA832}};

struct Dust {
    double angle, orbit, speed, size, twinkle;
};

// Built once, on first use, from a fixed seed, so the motes are the same in every run. The calls
// to real() share one generator, so adding or moving one changes the values that follow. `orbit`
// is a share of the 1.36 times size canvas: 0.34 to 0.48, which stays inside its half width of
// 0.5.
const std::vector<Dust>& dust()
{
    static const std::vector<Dust> motes = [] {
        std::mt19937 generator(20261210u);
        std::uniform_real_distribution<double> real(0.0, 1.0);
        std::vector<Dust> out;
        for (int i = 0; i < 16; ++i) {
            Dust d {};
            d.angle = 2 * pi * real(generator);
            d.orbit = 0.34 + 0.14 * real(generator);
            d.speed = 0.08 + 0.16 * real(generator);
            if (real(generator) >= 0.5)
                d.speed = -d.speed;
            d.size = 0.8 + 1.9 * real(generator);
            d.twinkle = 2 * pi * real(generator);
            out.push_back(d);
        }
        return out;
    }();
    return motes;
}

// A repeatable number from 0 to 1 for a seed and a salt, so that a spark can be computed anew in
// each frame without being stored. Masking to 31 bits first keeps x non-negative and the product
// below 2^62, inside a qint64.
double draw(qint64 seed, qint64 salt)
{
    const qint64 x = (seed + salt) & 0x7FFFFFFF;
    return double(((x ^ (x >> 13)) * 1274126177LL) & 0x7FFFFFFF & 0xFFFF) / 65535.0;
}

// The order is a contract: entries 0 to 5 match the levels from layerTargets, of which
// steadyLayers draws 0 to 2 and shieldLayers 3 to 5. Entry 6, the rim, has its own level,
// rimLevel_.
const char* const imageNames[]
    = {"dial_silver", "dial_gold", "orbits", "shield_silver", "shield_connecting", "shield_gold", "shield_rim"};

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Qt's raster engine hands a fill of 96 spans or more to its worker threads, which for the
// pictures of a frame costs far more in wake-ups than the fill. A row of a plain copy is one span;
// of a picture drawn scaled, three (its antialiased edges); of an antialiased shape, up to some
// fifteen where its outline runs flat.
constexpr int copyRows = 80;
// Thirty rows of three spans make 90 and eighty plain rows make 80, both under the limit of 96.
constexpr int scaledRows = 30;
constexpr int drawRows = 8;

// Runs `paint` for each band of at most `deviceRows` device pixels of `area`, clipped to it.
void inBands(QPainter& p, const QRect& area, int deviceRows, const std::function<void()>& paint)
{
    // Bands are counted in logical rows: 30 device rows at a pixel ratio of 2 become 15. The clip
    // is set in the painter's current coordinates, so a `paint` that sets a transform has to reset
    // it before the next band.
    const int rows = std::max(1, int(deviceRows / p.device()->devicePixelRatioF()));
    for (int top = area.top(); top <= area.bottom(); top += rows) {
        p.setClipRect(QRect(area.left(), top, area.width(), std::min(rows, area.bottom() + 1 - top)));
        paint();
    }
    p.setClipping(false);
}

// A picture of the widget's size, at the screen's pixel ratio, transparent.
QPixmap blankPicture(QSize size, qreal dpr)
{
    QPixmap picture((QSizeF(size) * dpr).toSize());
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    return picture;
}

// The part of `device` (device pixels) where `image` is not fully clear.
QRect paintedArea(const QImage& image, const QRect& device)
{
    // The scan below reads 32 bit pixels with alpha, so for another format the whole area is
    // returned, which is larger but still correct.
    if (image.format() != QImage::Format_ARGB32_Premultiplied && image.format() != QImage::Format_ARGB32)
        return device;
    // The bounds start inside out, so that the first painted pixel sets all four, and left stays
    // greater than right if none is found.
    int left = device.right() + 1, right = device.left() - 1, top = device.bottom() + 1, bottom = device.top() - 1;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = device.left();
        while (first <= device.right() && qAlpha(line[first]) == 0)
            ++first;
        if (first > device.right())
            continue;
        // This loop needs no lower bound, because it stops at `first` at the latest, which is
        // known to be painted.
        int last = device.right();
        while (qAlpha(line[last]) == 0)
            --last;
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
    if (left > right)
        return {};
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

// Small round spots (the orbit nodes, the motes) drawn once for each quarter-pixel phase and then
// copied: rasterising a dozen soft shapes every frame costs several times the copies.
class ShieldCoreV15::SpotSprites {
public:
    // Draws the spot about (0, 0) in its own units.
    using Paint = std::function<void(QPainter&)>;

    // Draws spot `id` (of `reach` units, at `unitScale` device pixels a unit) centred on the
    // device point `at`.
    void draw(QPainter& p, int id, QPointF at, qreal reach, qreal unitScale, const Paint& paint)
    {
        const qreal dpr = p.device()->devicePixelRatioF();
        // Resetting the transform and dividing by the pixel ratio makes one unit one device pixel,
        // so `at` can be used as it is. The spot then lands at its exact position instead of the
        // nearest quarter pixel.
        if (drawnDirectly) {
            p.save();
            p.resetTransform();
            p.scale(1 / dpr, 1 / dpr);
            p.translate(at);
            p.scale(unitScale, unitScale);
            p.setPen(Qt::NoPen);
            paint(p);
            p.restore();
            return;
        }
        // Splits a coordinate into a whole pixel and a quarter from 0 to 3. For 10.6 the result is
        // 10 and 2; for 10.9 the rounding gives 4 quarters, which become pixel 11 and quarter 0.
        // Using floor keeps the fraction positive for negative coordinates too.
        const auto phase = [](qreal v, int& whole) {
            whole = int(std::floor(v));
            const int quarter = int(std::lround((v - whole) * 4));
            if (quarter == 4) {
                ++whole;
                return 0;
            }
            return quarter;
        };
        int x = 0, y = 0;
        const int qx = phase(at.x(), x), qy = phase(at.y(), y);
        // Two pixels of margin leave room for the quarter-pixel shift and the soft edge. A reach
        // of 12.16 at scale 1 gives a half of 15 and a sprite 31 pixels wide.
        const int half = int(std::ceil(reach * unitScale)) + 2;
        // A flat table: a frame comes to it with the cache cold, and a hash chain costs a miss a step.
        const size_t key = size_t(id) * 16 + size_t(qx * 4 + qy);
        // Each id owns 16 slots: id 6 with quarters 2 and 1 lands in 6 * 16 + 9 = 105. Ids should
        // stay small, as the table grows to the highest one used. The resize must come before the
        // reference below is taken, since it can move the sprites.
        if (key >= sprites_.size())
            sprites_.resize(key + 1);
        Sprite& kept = sprites_[key];
        // A slot holds the sprite for the latest scale. Neither `reach` nor `paint` is compared,
        // so an id has to keep standing for the same spot.
        if (kept.image.isNull() || kept.scale != unitScale) {
            QImage sprite(2 * half + 1, 2 * half + 1, QImage::Format_ARGB32_Premultiplied);
            sprite.fill(Qt::transparent);
            QPainter sp(&sprite);
            sp.setRenderHint(QPainter::Antialiasing);
            sp.setPen(Qt::NoPen);
            sp.translate(half + qx / 4.0, half + qy / 4.0);
            sp.scale(unitScale, unitScale);
            paint(sp);
            sp.end();
            kept = {unitScale, std::move(sprite)};
        }
        QImage& sprite = kept.image;
        if (sprite.devicePixelRatio() != dpr)
            sprite.setDevicePixelRatio(dpr);
        // Only the transform is reset. The painter's opacity still applies to the copy, so a
        // twinkling mote needs no new sprite.
        p.save();
        p.resetTransform();
        p.drawImage(QPointF(x - half, y - half) / dpr, sprite);
        p.restore();
    }

    // One switch for all instances. It is part of the shield picture's key, so flipping it also
    // rebuilds that picture.
    static inline bool drawnDirectly = false;

private:
    struct Sprite {
        qreal scale = 0;
        QImage image;
    };
    std::vector<Sprite> sprites_;
};

// The layers start at the targets of the initial state, so nothing fades in at first. The clock's
// loop lasts 60 seconds, which is the factor advance() uses to turn its value into seconds; the
// two must change together.
ShieldCoreV15::ShieldCoreV15(qreal size, QWidget* parent)
    : TvTap(parent)
    , size_(size)
    , clock_(new LoopController(std::chrono::milliseconds(60000), this))
    , layerFade_(new QVariantAnimation(this))
    , orbitGrow_(new QVariantAnimation(this))
    , ambientFade_(new QVariantAnimation(this))
    , scaleAnim_(new QVariantAnimation(this))
    , sprites_(std::make_unique<SpotSprites>())
{
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setBorderRadius(size_ * 0.58);
    layers_ = layerTargets(state_);
    fromLayers_ = layers_;
    for (QVariantAnimation* a : {layerFade_, orbitGrow_, ambientFade_, scaleAnim_}) {
        a->setStartValue(0.0);
        a->setEndValue(1.0);
    }
    layerFade_->setDuration(650);
    layerFade_->setEasingCurve(cubic(0.25, 0.8, 0.25, 1.0));
    // Blends from the levels saved by setState to the targets of the current state. state_ and the
    // saved levels must therefore be in place before the animation starts.
    connect(layerFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal t = v.toReal();
        const auto target = layerTargets(state_);
        for (size_t i = 0; i < layers_.size(); ++i)
            layers_[i] = fromLayers_[i] + (target[i] - fromLayers_[i]) * t;
        const qreal rim = state_ == ShieldCoreState::connecting ? 1.0 : 0.0;
        rimLevel_ = rimFrom_ + (rim - rimFrom_) * t;
        update();
    });
    orbitGrow_->setDuration(700);
    orbitGrow_->setEasingCurve(cubic(0.22, 1.0, 0.36, 1.0));
    connect(orbitGrow_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const qreal target = state_ == ShieldCoreState::disconnected ? 0.92 : 1.0;
        orbitScale_ = orbitScaleFrom_ + (target - orbitScaleFrom_) * v.toReal();
        update();
    });
    ambientFade_->setDuration(800);
    // This animation writes no member: steadyLayers reads its current value while painting.
    connect(ambientFade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    scaleAnim_->setDuration(240);
    scaleAnim_->setEasingCurve(cubic(0.22, 1.0, 0.36, 1.0));

    connect(clock_, &LoopController::valueChanged, this, [this](double value) { onClock(value); });
    DecorativeLoops::instance().registerLoop(clock_);
    // The ring's colour depends on this setting, so the remembered colour is dropped before the
    // repaint.
    connect(&MotionPolicy::instance(), &MotionPolicy::effectsEnabledChanged, this, [this] {
        ringShown_.reset();
        update();
    });
    setCursor(Qt::ArrowCursor);
    loadImages();
}

// Both steps come before the members go. The lambda connected to the policy uses them, and its
// connection would otherwise last until the base class is destroyed. The clock is a child of this
// widget, so it still exists when it is unregistered.
ShieldCoreV15::~ShieldCoreV15()
{
    disconnect(&MotionPolicy::instance(), nullptr, this, nullptr);
    DecorativeLoops::instance().unregisterLoop(clock_);
}

double ShieldCoreV15::advance(double time, double lastClockValue, double clockValue)
{
    double d = clockValue - lastClockValue;
    if (d < 0)
        d += 1;
    return time + std::min(d, 0.01) * 60.0;
}

// The time advances even with effects off, so it does not lag behind the clock when they come
// back.
void ShieldCoreV15::onClock(double value)
{
    time_ = advance(time_, lastClockValue_, value);
    lastClockValue_ = value;
    // With effects off no layer reads the time: a tick changes nothing on screen.
    if (!MotionPolicy::instance().effectsEnabled())
        return;
    // At rest, disconnected, only the ring's opacity moves, and it shows in whole steps.
    if (const std::optional<QRect> ring = restingRingBox()) {
        const QRgb colour = ringColour(time_, true).rgba();
        if (ringShown_ == colour)
            return;
        ringShown_ = colour;
        update(*ring);
        return;
    }
    // Forgetting the colour makes the first tick back at rest repaint the ring.
    ringShown_.reset();
    update();
}

// The opacity swings between 0.06 and 0.16 over five seconds, and stays at 0.11 without effects.
// The trip through rgba() rounds it to 8 bits, so that onClock can compare colours and skip ticks
// that look the same.
QColor ShieldCoreV15::ringColour(double t, bool effects)
{
    const double b = effects ? 0.5 - 0.5 * std::cos(2 * pi * t / 5) : 0.5;
    QColor ring = QColor::fromRgba(0xFFE6B84C);
    ring.setAlphaF(float(0.06 + 0.1 * b));
    return QColor::fromRgba(ring.rgba());
}

// The rectangle that has to be repainted while nothing but the ring moves, or nothing if a fade, a
// scale change or the rim is still in play. For a size of 200 at scale 1 the radius is 98, a
// square of 196 about the centre.
std::optional<QRect> ShieldCoreV15::restingRingBox() const
{
    if (state_ != ShieldCoreState::disconnected || rimLevel_ > 0)
        return std::nullopt;
    for (const QVariantAnimation* a : {layerFade_, orbitGrow_, ambientFade_, scaleAnim_})
        if (a->state() == QAbstractAnimation::Running)
            return std::nullopt;
    // The ring's radius under the box's scale, with room for its antialiased pen.
    const qreal r = 0.48 * size_ * boxScale_ + 2;
    const QPointF c(width() / 2.0, height() / 2.0);
    return QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect();
}

// Levels in the order of imageNames. Connecting gives 1, 0, 1, 0, 1, 0: the silver dial stays, the
// orbits appear and the connecting shield replaces the silver one.
std::array<qreal, 6> ShieldCoreV15::layerTargets(ShieldCoreState s)
{
    const bool on = s == ShieldCoreState::connected;
    const bool busy = s == ShieldCoreState::connecting;
    return {on ? 0.0 : 1.0, on ? 1.0 : 0.0, (on || busy) ? 1.0 : 0.0, s == ShieldCoreState::disconnected ? 1.0 : 0.0,
        busy ? 1.0 : 0.0, on ? 1.0 : 0.0};
}

// The fades set out from the levels now on screen, not from the old state's targets, so a change
// in the middle of a fade does not make the layers jump. Asking for the current state again
// restarts nothing.
void ShieldCoreV15::setState(ShieldCoreState state)
{
    if (state == state_)
        return;
    previousState_ = state_;
    state_ = state;
    stateChangedAt_ = time_;
    ringShown_.reset();
    fromLayers_ = layers_;
    rimFrom_ = rimLevel_;
    orbitScaleFrom_ = orbitScale_;
    // The stop is needed because start() does nothing on an animation that is already running. The
    // new state and the saved levels are set above, since the handlers read them.
    for (QVariantAnimation* a : {layerFade_, orbitGrow_, ambientFade_}) {
        a->stop();
        a->start();
    }
    update();
}

// An empty handler turns the button into a picture: arrow cursor, no press callbacks and no growth
// on hover.
void ShieldCoreV15::setTapHandler(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    setOnTap(onTap_);
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (onTap_) {
        setOnTapDown([this](QPointF) {
            pressed_ = true;
            updateScale();
        });
        setOnTapUp([this](QPointF) {
            pressed_ = false;
            updateScale();
        });
        setOnTapCancel([this] {
            pressed_ = false;
            updateScale();
        });
    } else {
        setOnTapDown({});
        setOnTapUp({});
        setOnTapCancel({});
        // With the callbacks gone no tap-up would clear this, and the button would stay shrunk.
        pressed_ = false;
    }
    updateScale();
}

// A press wins over hover, and hover counts only with a tap handler set. Being at the target is
// not enough to return early: a running animation would still carry the scale away from it.
void ShieldCoreV15::updateScale()
{
    const qreal target = pressed_ ? 0.978 : (hovered_ && onTap_ ? 1.018 : 1.0);
    if (qFuzzyCompare(target, boxScale_) && scaleAnim_->state() != QAbstractAnimation::Running)
        return;
    scaleAnim_->stop();
    const qreal from = boxScale_;
    // The handler holds its own `from` and `target`, so the previous one must go, or both would
    // write boxScale_ at each step.
    disconnect(scaleAnim_, &QVariantAnimation::valueChanged, this, nullptr);
    connect(scaleAnim_, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& v) {
        boxScale_ = from + (target - from) * v.toReal();
        update();
    });
    scaleAnim_->start();
}

// The area that reacts to the pointer. For a size of 200 it is 232 wide inside a widget hinted at
// 272, and the rest is room for the glow.
QRectF ShieldCoreV15::box() const
{
    const qreal b = 1.16 * size_;
    return QRectF(width() / 2.0 - b / 2, height() / 2.0 - b / 2, b, b);
}

QSize ShieldCoreV15::sizeHint() const
{
    const int side = int(std::ceil(1.36 * size_));
    return QSize(side, side);
}

void ShieldCoreV15::mousePressEvent(QMouseEvent* event)
{
    // Only the button's box takes the pointer; the glow around it does not.
    if (!box().contains(event->position())) {
        // An ignored press is passed on to the parent widget.
        event->ignore();
        return;
    }
    TvTap::mousePressEvent(event);
}

void ShieldCoreV15::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so that its tap callbacks can run. The check below then clears a
    // press that they left standing.
    TvTap::mouseReleaseEvent(event);
    if (pressed_) {
        pressed_ = false;
        updateScale();
    }
}

void ShieldCoreV15::enterEvent(QEnterEvent* event)
{
    setHovered(box().contains(event->position()));
    TvTap::enterEvent(event);
}

void ShieldCoreV15::leaveEvent(QEvent* event)
{
    setHovered(false);
    TvTap::leaveEvent(event);
}

bool ShieldCoreV15::event(QEvent* event)
{
    // The page's backdrop under the button can be drawn with its steady layers as one copy.
    if (event->type() == QEvent::Show || event->type() == QEvent::ParentChange) {
        backdrop_ = nullptr;
        // The nearest BrandBackground among the ancestors is used. The search runs again on a new
        // parent or a show, as either can follow a change of ancestors.
        for (QWidget* w = parentWidget(); w && !backdrop_; w = w->parentWidget())
            backdrop_ = qobject_cast<BrandBackground*>(w);
        if (backdrop_)
            backdrop_->addBackdropTaker(this);
    }
    // Hover, like a press, belongs to the button's box, not the glow around it.
    if (event->type() == QEvent::HoverMove)
        setHovered(box().contains(static_cast<QHoverEvent*>(event)->position()));
    return TvTap::event(event);
}

// Moves arrive in quick succession, so an unchanged value must not restart the scale animation.
void ShieldCoreV15::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    updateScale();
}

// The pulse runs from 0.62 to 1 and back in 1.6 seconds, reaching 1 after 0.8. Without effects it
// rests at 0.85.
qreal ShieldCoreV15::rimOpacity() const
{
    const bool effects = MotionPolicy::instance().effectsEnabled();
    const qreal pulse = effects ? 0.62 + 0.38 * (0.5 - 0.5 * std::cos(2 * pi * time_ / 1.6)) : 0.85;
    return rimLevel_ * pulse;
}

void ShieldCoreV15::resizeEvent(QResizeEvent* event)
{
    TvTap::resizeEvent(event);
    loadImages();
}

void ShieldCoreV15::loadImages()
{
    const qreal dpr = devicePixelRatioF();
    // The factor 1.12 is the one in imageBox, so that a picture has about as many pixels as it
    // covers on screen: a size of 200 at a pixel ratio of 2 gives 448. Outside 64 to 734 drawLayer
    // does the remaining scaling.
    const int side = std::clamp(int(std::lround(dpr * 1.12 * size_)), 64, 734);
    const QString dir = QDir(Folders::assets()).filePath(QStringLiteral("images/core_v15"));
    for (size_t i = 0; i < images_.size(); ++i) {
        if (!images_[i].isNull() && images_[i].width() == side)
            continue;
        QImageReader reader(QDir(dir).filePath(QString::fromLatin1(imageNames[i]) + QStringLiteral(".png")));
        reader.setScaledSize(QSize(side, side));
        const QImage image = reader.read();
        // The old picture stays until a new one is there.
        if (!image.isNull()) {
            images_[i] = QPixmap::fromImage(image);
            images_[i].setDevicePixelRatio(dpr);
            // The version is part of the keys of the kept pictures, so they are rebuilt with the
            // new image.
            ++imagesVersion_;
        }
    }
}

// Computes spark `n` of head `j` purely from the time, so no list of sparks is kept. Twelve are
// born a second at each head, and `b` is the age in seconds. The life `e` falls from 1 at a rate
// of 1.5 to 2.9 a second, so a spark lasts between about 0.34 and 0.67 seconds. Nothing is
// returned before birth or after the end.
std::optional<ShieldCoreV15::Spark> ShieldCoreV15::spark(qint64 n, int j, double t, QPointF c, qreal size)
{
    const double b = t - double(n) / 12.0;
    if (b < 0)
        return std::nullopt;
    const double k = size / 410.0;
    const qint64 s = (2 * n + j) * 374761393LL;
    const double e = 1 - (1.5 + 1.4 * draw(s, 668265263)) * b;
    if (e <= 0)
        return std::nullopt;
    // The angle of the head at the moment of birth, so 2.7 and the half turn for `j` must match
    // the heads in paintFx. `g` points backwards along the circle, so the sparks trail behind.
    const double f = j * pi + 2.7 * double(n) / 12.0;
    const double g = f - pi / 2;
    const double x = c.x() + 0.45 * size * std::cos(f) + (draw(s, -285375718) - 0.5) * 5 * k
        + (std::cos(g) * (12 + 28 * draw(s, 1336530526)) + (draw(s, 2004795789) - 0.5) * 18) * b * k;
    const double y = c.y() + 0.45 * size * std::sin(f) + (draw(s, 382889545) - 0.5) * 5 * k
        + (std::sin(g) * (12 + 28 * draw(s, -1621906244)) + (draw(s, -953640981) - 0.5) * 18) * b * k;
    return Spark {QPointF(x, y), (1 + 2 * draw(s, 1051154808)) * e * k, e};
}

void ShieldCoreV15::paintAmbient(QPainter& p, ShieldCoreState state, qreal opacity) const
{
    if (opacity <= 0)
        return;
    // The gradient is fully clear at the widget's edge, so the disc shows no outline.
    const QPointF c(width() / 2.0, height() / 2.0);
    const qreal r = 1.36 * size_ / 2;
    QRadialGradient g(c, r);
    switch (state) {
    case ShieldCoreState::connected:
        g.setColorAt(0, QColor::fromRgba(0x38E6B84C));
        g.setColorAt(0.55, QColor::fromRgba(0x1A2C200C));
        g.setColorAt(1, QColor::fromRgba(0x00090A0D));
        break;
    case ShieldCoreState::connecting:
        g.setColorAt(0, QColor::fromRgba(0x24B98626));
        g.setColorAt(0.7, QColor::fromRgba(0x0016181E));
        g.setColorAt(1, Qt::transparent);
        break;
    case ShieldCoreState::disconnected:
        g.setColorAt(0, QColor::fromRgba(0x401E222C));
        g.setColorAt(1, QColor::fromRgba(0x00090A0D));
        break;
    }
    p.save();
    p.setOpacity(opacity);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(c, r, r);
    p.restore();
}

// Expects the painter to carry the box's transform already; the canvas scale is added to it.
// Without effects the time is 0 and the nodes rest at their phases.
void ShieldCoreV15::paintOrbitNodes(QPainter& p, bool effects, const QRegion& region) const
{
    if (state_ == ShieldCoreState::disconnected)
        return;
    const double t = effects ? time_ : 0;
    const double pace = state_ == ShieldCoreState::connecting ? 1.85 : 0.65;
    p.save();
    // The nodes' canvas spans 400 design units over the button's size.
    p.translate(width() / 2.0 - size_ / 2, height() / 2.0 - size_ / 2);
    p.scale(size_ / 400.0, size_ / 400.0);
    const QTransform canvas = p.worldTransform();
    const qreal dpr = p.device()->devicePixelRatioF();
    for (int i = 0; i < int(std::size(nodes)); ++i) {
        const OrbitNode& n = nodes[i];
        const OrbitDef& o = orbits[n.orbit];
        const double a = n.phase + o.speed * pace * t;
        const double th = o.tilt * pi / 180.0;
        // A point on the ellipse turned by the tilt about (200, 204), four units below the middle
        // of the canvas.
        const QPointF at(200 + o.rx * std::cos(a) * std::cos(th) - o.ry * std::sin(a) * std::sin(th),
            204 + o.rx * std::cos(a) * std::sin(th) + o.ry * std::sin(a) * std::cos(th));
        const qreal reach = 3.2 * n.radius;
        // A partial repaint skips what lies outside it.
        if (!region.intersects(canvas.mapRect(QRectF(at.x() - reach, at.y() - reach, 2 * reach, 2 * reach))
                                   .toAlignedRect()
                                   .adjusted(-1, -1, 1, 1)))
            continue;
        // The canvas is scaled alike in both directions, without rotation, so m11 alone is the
        // scale. The node's index is its sprite id.
        sprites_->draw(p, i, canvas.map(at) * dpr, reach, canvas.m11() * dpr, [&n, reach](QPainter& sp) {
            const QColor colour = QColor::fromRgba(n.colour);
            QRadialGradient glow(QPointF(0, 0), reach);
            glow.setColorAt(0, withAlpha(colour, 0.75));
            glow.setColorAt(0.35, withAlpha(colour, 0.18));
            glow.setColorAt(1, withAlpha(colour, 0.0));
            sp.setBrush(glow);
            sp.drawEllipse(QPointF(0, 0), reach, reach);
            sp.setBrush(colour);
            sp.drawEllipse(QPointF(0, 0), n.radius, n.radius);
        });
    }
    p.restore();
}

// Draws the effects of the current state. With effects off only the resting ring of the
// disconnected state is left.
void ShieldCoreV15::paintFx(QPainter& p, bool effects, const QRegion& region) const
{
    const QPointF c(width() / 2.0, height() / 2.0);
    const double W = 1.36 * size_;
    const double k = size_ / 410.0;
    const double t = time_;
    p.save();
    if (state_ == ShieldCoreState::disconnected) {
        // Grown by the hover, the box's scale goes to the ring's radius, not to its pen: a pen
        // wider than a pixel takes Qt's general stroker, whose fills go to its worker threads at
        // every step.
        qreal radius = 0.48 * size_;
        if (boxScale_ > 1.0) {
            p.setTransform(QTransform());
            radius *= boxScale_;
        }
        p.setPen(QPen(ringColour(t, effects), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, radius, radius);
    } else if (effects && state_ == ShieldCoreState::connected) {
        const double u = t - stateChangedAt_;
        if (u >= 0) {
            // A ring leaves the centre part every 1.65 seconds. It grows from 0.33 of the canvas
            // and passes 0.495 after 1.25 seconds, at an opacity of 0.17, so the last 0.4 seconds
            // are a pause.
            const double q = std::fmod(u, 1.65);
            const double radius = 0.33 + 0.132 * q;
            const double alpha = 0.62 - 0.36 * q;
            if (radius <= 0.495 && alpha > 0) {
                QColor pulse = QColor::fromRgba(0xFFF6CA58);
                pulse.setAlphaF(float(alpha));
                p.setPen(QPen(pulse, 1.6 * k));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(c, radius * W, radius * W);
            }
        }
        const QTransform world = p.worldTransform();
        const qreal dpr = p.device()->devicePixelRatioF();
        const std::vector<Dust>& motes = dust();
        for (int i = 0; i < int(motes.size()); ++i) {
            const Dust& d = motes[size_t(i)];
            const double phi = d.angle + d.speed * t;
            const QPointF at = c + QPointF(std::cos(phi), std::sin(phi)) * d.orbit * W;
            const double r = d.size * k * 1.15;
            if (!region.intersects(
                    world.mapRect(QRectF(at.x() - r, at.y() - r, 2 * r, 2 * r)).toAlignedRect().adjusted(-1, -1, 1, 1)))
                continue;
            // The twinkle moves the opacity between about 0.21 and 0.85, so a mote does not vanish
            // entirely.
            p.setOpacity(((0.5 + 0.5 * std::sin(d.twinkle + 2.2 * t)) * 0.75 + 0.25) * 0.85);
            // Spots 0 to 5 are the orbit nodes.
            sprites_->draw(p, 6 + i, world.map(at) * dpr, r, world.m11() * dpr, [r](QPainter& sp) {
                sp.setBrush(QColor::fromRgba(0xFFFFE898));
                sp.drawEllipse(QPointF(0, 0), r, r);
            });
        }
        p.setOpacity(1);
    } else if (effects && state_ == ShieldCoreState::connecting) {
        // The two heads run half a turn apart at 2.7 radians a second, about 2.3 seconds a turn.
        // Angles grow clockwise on screen while Qt's arcs count counter-clockwise in degrees,
        // hence the minus signs.
        const double R = 0.45 * size_;
        const QRectF circle(c.x() - R, c.y() - R, 2 * R, 2 * R);
        for (int i = 0; i < 2; ++i) {
            const double h = 2.7 * t + i * pi;
            // The tail brightens towards the head: short pieces of rising opacity.
            constexpr int pieces = 18;
            for (int s = 0; s < pieces; ++s) {
                const double from = h - 1.05 + 1.05 * s / pieces;
                const double f = double(s + 1) / pieces;
                // Three straight ramps that meet: the opacity is 0.1 at 0.35 of the tail, 0.4 at
                // 0.7 and 0.92 at the head.
                double alpha = f < 0.35 ? 0.1 * f / 0.35
                                        : (f < 0.7 ? 0.1 + 0.3 * (f - 0.35) / 0.35 : 0.4 + 0.52 * (f - 0.7) / 0.3);
                QColor tail = QColor::fromRgba(0xFFFFE082);
                tail.setAlphaF(float(alpha));
                p.setPen(QPen(tail, 4.2 * k, Qt::SolidLine, Qt::FlatCap));
                QPainterPath arc;
                arc.arcMoveTo(circle, -from * 180 / pi);
                // The extra 0.3 degrees lets neighbouring pieces overlap, which hides the seams
                // between them.
                arc.arcTo(circle, -from * 180 / pi, -(1.05 / pieces) * 180 / pi - 0.3);
                p.drawPath(arc);
            }
            QPainterPath highlight;
            // The highlight covers the front 45 percent of the tail: it starts 0.4725 radians
            // behind the head and ends at it.
            const double start = h - 1.05 + 0.5775;
            highlight.arcMoveTo(circle, -start * 180 / pi);
            highlight.arcTo(circle, -start * 180 / pi, -0.4725 * 180 / pi);
            p.setPen(QPen(QColor::fromRgba(0x99FFF6D0), 1.6 * k, Qt::SolidLine, Qt::RoundCap));
            p.drawPath(highlight);
            const QPointF head = c + QPointF(std::cos(h), std::sin(h)) * R;
            QRadialGradient glow(head, 16 * k);
            glow.setColorAt(0, QColor::fromRgba(0xFFFFFDEB));
            glow.setColorAt(0.35, QColor::fromRgba(0xC7FFDA6E));
            glow.setColorAt(1, QColor::fromRgba(0x00E6A82A));
            p.setPen(Qt::NoPen);
            p.setBrush(glow);
            p.drawEllipse(head, 16 * k, 16 * k);
        }
        p.setPen(Qt::NoPen);
        // Rounding the start down makes the window long enough: the first spark left out is over
        // 0.73 seconds old, longer than the longest life of 0.67. At most nine values of `n` are
        // tried.
        for (qint64 n = qint64(std::floor((t - 0.65) * 12)); n <= qint64(std::floor(t * 12)); ++n) {
            for (int j = 0; j < 2; ++j) {
                const std::optional<Spark> s = spark(n, j, t, c, size_);
                if (!s)
                    continue;
                QColor dot = QColor::fromRgba(0xFFFFE691);
                dot.setAlphaF(float(std::clamp(s->opacity, 0.0, 1.0)));
                p.setBrush(dot);
                p.drawEllipse(s->position, s->radius, s->radius);
            }
        }
    }
    p.restore();
}

namespace {

// Scales about the middle of the box, on top of the transform already set. A picture that failed
// to load is skipped.
void drawLayer(QPainter& p, const QPixmap& image, const QRectF& box, qreal opacity, qreal scale = 1.0)
{
    if (opacity <= 0.001 || image.isNull())
        return;
    const QPointF c = box.center();
    p.save();
    p.setOpacity(opacity);
    p.translate(c);
    p.scale(scale, scale);
    p.translate(-c);
    p.drawPixmap(box, image, QRectF(image.rect()));
    p.restore();
}

} // namespace

QRectF ShieldCoreV15::imageBox() const
{
    const qreal side = 1.12 * size_;
    return QRectF(width() / 2.0 - side / 2, height() / 2.0 - side / 2, side, side);
}

// Read from right to left: the centre moves to the origin, the scale is applied and the centre
// moves back, so the button grows evenly.
QTransform ShieldCoreV15::boxTransform() const
{
    const QPointF c(width() / 2.0, height() / 2.0);
    return QTransform::fromTranslate(c.x(), c.y()).scale(boxScale_, boxScale_).translate(-c.x(), -c.y());
}

// Call it only with backdrop_ set. The pixmaps' cache keys change with their contents, so together
// with the position they tell when the joined picture is out of date.
const QPixmap& ShieldCoreV15::steadyOnBackdrop()
{
    const QPixmap& steady = steadyLayers();
    const QPixmap& backdrop = backdrop_->backdrop();
    const QPoint at = mapTo(backdrop_.data(), QPoint(0, 0));
    const BackdropKey key {steady.cacheKey(), backdrop.cacheKey(), at};
    if (backdropKey_ != key) {
        backdropKey_ = key;
        onBackdrop_ = QPixmap(steady.size());
        onBackdrop_.setDevicePixelRatio(steady.devicePixelRatio());
        QPainter p(&onBackdrop_);
        // Shifting by minus the widget's position puts the part of the backdrop behind this widget
        // at its origin.
        p.drawPixmap(QPointF(-at), backdrop);
        p.drawPixmap(QPointF(0, 0), steady);
    }
    return onBackdrop_;
}

// Keeps two pictures: one at scale 1, and one made from it for the current box scale. A hover
// therefore redoes only the second. Nothing here depends on the time, so a clock tick reuses both.
const QPixmap& ShieldCoreV15::steadyLayers()
{
    const qreal fade
        = ambientFade_->state() == QAbstractAnimation::Running ? ambientFade_->currentValue().toReal() : 1.0;
    const qreal dpr = devicePixelRatioF();
    const SteadyKey key {state_, previousState_, fade, {layers_[0], layers_[1], layers_[2]}, orbitScale_,
        QWidget::size(), dpr, imagesVersion_};
    if (steadyKey_ != key) {
        steadyKey_ = key;
        // A new base picture makes the scaled one stale even if the scale is the same.
        steadyScale_.reset();
        steady_ = blankPicture(QWidget::size(), dpr);
        QPainter p(&steady_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        inBands(p, rect(), drawRows, [&] {
            // During a change the old glow fades out while the new one fades in; at a fade of 0.25
            // they are drawn at 0.75 and 0.25.
            if (fade < 1.0)
                paintAmbient(p, previousState_, 1.0 - fade);
            paintAmbient(p, state_, fade);
            const QRectF box = imageBox();
            drawLayer(p, images_[0], box, layers_[0]);
            drawLayer(p, images_[1], box, layers_[1]);
            drawLayer(p, images_[2], box, layers_[2], orbitScale_);
        });
    }
    if (boxScale_ == 1.0) {
        steadyScaled_ = QPixmap();
        return steady_;
    }
    // Scaled as a whole, as a paint under the box's scale would draw it.
    if (steadyScale_ != boxScale_) {
        steadyScale_ = boxScale_;
        steadyScaled_ = blankPicture(QWidget::size(), dpr);
        QPainter p(&steadyScaled_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        inBands(p, rect(), scaledRows, [&] {
            p.setTransform(boxTransform());
            p.drawPixmap(QPointF(0, 0), steady_);
            p.resetTransform();
        });
    }
    return steadyScaled_;
}

// The heartbeat as whole steps from 0 to 12 in a period of 3.6 seconds: 6 after 0.9 and 12 after
// 1.8. Whole steps let shieldLayers reuse its pictures.
int ShieldCoreV15::beatStep(double t, bool effects) const
{
    if (state_ != ShieldCoreState::connected || !effects)
        return 0;
    // A thousandth of the scale moves the shield's edge by an eighth of a pixel.
    return int(std::lround(6.0 * (1 - std::cos(2 * pi * t / 3.6))));
}

// Returns a reference into shields_, which is good until the next call, as adding or clearing
// entries can invalidate it.
const ShieldCoreV15::ShieldPicture& ShieldCoreV15::shieldLayers(bool effects)
{
    const qreal dpr = devicePixelRatioF();
    const ShieldKey key {{layers_[3], layers_[4], layers_[5], rimOpacity()}, beatStep(time_, effects), boxScale_,
        QWidget::size(), dpr, imagesVersion_, SpotSprites::drawnDirectly};
    for (const auto& [kept, picture] : shields_)
        if (kept == key)
            return picture;
    // The beat's steps come round again and again; any other change leaves the kept ones unused.
    if (!shields_.empty()) {
        // The kept entries differ from one another only in their beat, so comparing the first one
        // is enough to judge them all. While connecting, the pulsing rim changes the key, so old
        // pictures do not pile up.
        ShieldKey other = shields_.front().first;
        other.beat = key.beat;
        if (other != key)
            shields_.clear();
    }
    QPixmap full = blankPicture(QWidget::size(), dpr);
    QPainter p(&full);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal beat = 1 + 0.001 * key.beat;
    const QRectF box = imageBox();
    const QPointF c = box.center();
    // The space the shield covers at this beat and box scale, with a pixel to spare for soft
    // edges. The rim is drawn without the beat, which is at least 1, so it fits as well.
    QRect area = boxTransform()
                     .mapRect(QRectF(c.x() - beat * box.width() / 2, c.y() - beat * box.height() / 2,
                         beat * box.width(), beat * box.height()))
                     .toAlignedRect()
                     .adjusted(-1, -1, 1, 1)
        & rect();
    inBands(p, area, scaledRows, [&] {
        p.setTransform(boxTransform());
        drawLayer(p, images_[3], box, layers_[3], beat);
        drawLayer(p, images_[4], box, layers_[4], beat);
        drawLayer(p, images_[5], box, layers_[5], beat);
        drawLayer(p, images_[6], box, key.opacities[3]);
        p.resetTransform();
    });
    p.end();
    // Most of the square is clear around the shield: only the rest is kept and copied.
    const QImage image = full.toImage();
    // From here on the numbers are device pixels, as the scan reads the image itself. Dividing by
    // the pixel ratio below turns them back into widget coordinates.
    QRect device = QRectF(QPointF(area.topLeft()) * dpr, QSizeF(area.size()) * dpr).toAlignedRect() & image.rect();
    if (!key.directly)
        device = paintedArea(image, device);
    ShieldPicture picture {device.isEmpty() ? QPixmap() : full.copy(device), QPointF(device.topLeft()) / dpr,
        QRectF(QPointF(device.topLeft()) / dpr, QSizeF(device.size()) / dpr).toAlignedRect()};
    shields_.emplace_back(key, std::move(picture));
    return shields_.back().second;
}

// The order gives the depth: dials and orbits, nodes, shield, effects. The transform is reset
// before the shield because its picture already includes the box's scale and the bands' clips need
// plain widget coordinates.
void ShieldCoreV15::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool effects = MotionPolicy::instance().effectsEnabled();
    const QRegion& region = event->region();

    // A tick changes only the layers that read the decorative time; the pictures, already at the
    // box's scale, are plain copies, one rectangle of the region and one band at a time.
    auto copy = [&](const QPixmap& picture, const QRegion& area) {
        // The whole picture is drawn each time, and the clip limits the copy to the part that
        // needs repainting.
        for (const QRect& r : area)
            inBands(p, r, copyRows, [&] { p.drawPixmap(QPointF(0, 0), picture); });
    };
    // When the backdrop gives this widget the turn, one copy paints both the backdrop and the
    // steady layers.
    copy(backdrop_ && backdrop_->takeBackdropTurn(this, redirected(nullptr)) ? steadyOnBackdrop() : steadyLayers(),
        region);
    p.setTransform(boxTransform());
    paintOrbitNodes(p, effects, region);
    p.resetTransform();
    const ShieldPicture& shields = shieldLayers(effects);
    for (const QRect& r : region& shields.area)
        inBands(p, r, copyRows, [&] { p.drawPixmap(shields.at, shields.picture); });
    p.setTransform(boxTransform());
    paintFx(p, effects, region);
}

// The switch reaches all instances, but only this one is repainted.
void ShieldCoreV15::setDrawnDirectlyForTesting(bool directly)
{
    SpotSprites::drawnDirectly = directly;
    update();
}

// Sets the time outright and takes running state fades to their end, so that a frame depends on
// the given time and not on how far a fade had got. The hover and press animation is left alone.
void ShieldCoreV15::setTimeForTesting(double time)
{
    time_ = time;
    ringShown_.reset();
    for (QVariantAnimation* a : {layerFade_, orbitGrow_, ambientFade_})
        if (a->state() == QAbstractAnimation::Running)
            a->setCurrentTime(a->duration());
    update();
}
