#include "ui/widgets/animated_mesh_background.h"

#include "ui/kit/soft_shadow.h"
#include "ui/motion/decorative_loops.h"
#include "ui/theme/theme_colors.h"

#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace {
constexpr double pi = 3.14159265358979323846;
// The soft edge stands in for a blur of sigma 80.
constexpr double softEdge = 160.0;

struct Blob {
    double ax, ay, radius;
    QColor colour;
    double opacity, phase;
};
} // namespace

AnimatedMeshBackground::AnimatedMeshBackground(QWidget* child, QWidget* parent, DecorativeLoops* loops)
    : QWidget(parent)
    , child_(child)
    , controller_(new LoopController(std::chrono::milliseconds(periodMs), this))
    , loops_(loops ? loops : &DecorativeLoops::instance())
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(controller_, &LoopController::valueChanged, this, qOverload<>(&QWidget::update));
    if (child_) {
        child_->setParent(this);
        child_->setGeometry(rect());
    }
}

AnimatedMeshBackground::~AnimatedMeshBackground()
{
    if (loops_)
        loops_->unregisterLoop(controller_);
}

double AnimatedMeshBackground::value() const
{
    return controller_->value();
}

void AnimatedMeshBackground::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (loops_)
        loops_->registerLoop(controller_);
}

void AnimatedMeshBackground::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (loops_)
        loops_->unregisterLoop(controller_);
}

void AnimatedMeshBackground::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (child_)
        child_->setGeometry(rect());
}

void AnimatedMeshBackground::paintBlobs(QPainter& p, const QRectF& area, double t)
{
    const double W = area.width(), H = area.height();
    const Blob blobs[] = {
        {0.8, 0.2, 200, Theme::gold, 0.08, 0.0},
        {0.2, 0.8, 250, Theme::darkGold, 0.06, pi},
        {0.5, 0.5, 300, Theme::lightGold, 0.04, pi / 2},
    };
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const Blob& b : blobs) {
        const double angle = 2 * pi * t + b.phase;
        const QPointF c(area.left() + b.ax * W + 40 * std::sin(angle), area.top() + b.ay * H + 40 * std::cos(angle));
        const double outer = b.radius + softEdge;
        QRadialGradient g(c, outer);
        const QColor full = Theme::withOpacity(b.colour, b.opacity);
        g.setColorAt(0.0, full);
        g.setColorAt((b.radius - softEdge * 0.5) / outer, Theme::withOpacity(b.colour, b.opacity * 0.85));
        g.setColorAt(b.radius / outer, Theme::withOpacity(b.colour, b.opacity * 0.5));
        g.setColorAt(1.0, Theme::withOpacity(b.colour, 0.0));
        p.setBrush(g);
        p.drawEllipse(c, outer, outer);
    }
    p.restore();
}

void AnimatedMeshBackground::paintEvent(QPaintEvent* event)
{
    // The blobs are soft all over, so a half-size picture blown up pixel for pixel looks the same
    // (neighbouring pixels differ by less than one colour step) and costs a fraction of a
    // full-size or smoothly scaled paint on every tick.
    const QSize small((size() + QSize(scaleDown - 1, scaleDown - 1)) / scaleDown);
    if (frame_.size() != small)
        frame_ = QImage(small, QImage::Format_RGB32);
    {
        QPainter f(&frame_);
        f.fillRect(frame_.rect(), Qt::black);
        f.scale(1.0 / scaleDown, 1.0 / scaleDown);
        paintBlobs(f, rect(), value());
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0.0, QColor(0, 0, 0, int(0.1 * 255)));
        shade.setColorAt(1.0, QColor(0, 0, 0, int(0.5 * 255)));
        f.fillRect(rect(), shade);
    }
    QPainter p(this);
    // Rect by rect: under opaque cards the region has holes, and a scaled copy under a clip of
    // many rectangles is split across Qt's worker threads.
    kit::paintByRect(p, event->region(), [&] { p.drawImage(QRectF(rect()), frame_); });
}
