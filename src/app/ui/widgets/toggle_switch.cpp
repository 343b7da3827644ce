/*
 * Paints the switch from a single number, the thumb position t from 0 to 1, which sets the track's
 * colour, the border's fade and the thumb's size, colour and place. checkedChange() starts a slide
 * when the value changes; thumbPosition() follows it while it runs and otherwise answers from the
 * checked value, so a slide that never started still shows the final state. The scale multiplies
 * the track and thumb, while the room for the focus ring stays fixed.
 */
#include "ui/widgets/toggle_switch.h"

#include "ui/kit/pause_while_hidden.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace {
constexpr int ringRoom = 5;
} // namespace

ToggleSwitch::ToggleSwitch(bool checked, QWidget* parent)
    : CheckableTap(checked, parent)
    , slide_(new QVariantAnimation(this))
{
    slide_->setDuration(150);
    slide_->setEasingCurve(QEasingCurve::OutCubic);
    slide_->setStartValue(checked ? 1.0 : 0.0);
    slide_->setEndValue(checked ? 1.0 : 0.0);
    connect(slide_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, slide_);
    setLightRing(checked);
    // The scale is already 1.0; the call is for the border radius it sets.
    setScale(1.0);
}

void ToggleSwitch::checkedChange()
{
    // On, the track is gold: a white ring shows against it. The thumb slides from where it stands.
    setLightRing(isChecked());
    // Read before stop(), which would end the Running state. A flip in mid-slide goes on from the
    // current value, say 0.4, without a jump; at rest it starts from the end opposite the new
    // value.
    const qreal from = slide_->state() == QAbstractAnimation::Running ? slide_->currentValue().toDouble()
                                                                      : (isChecked() ? 0.0 : 1.0);
    slide_->stop();
    slide_->setStartValue(from);
    slide_->setEndValue(isChecked() ? 1.0 : 0.0);
    // When hidden the slide stays stopped, and thumbPosition() gives the new end at once.
    if (isVisible())
        slide_->start();
}

void ToggleSwitch::setScale(qreal scale)
{
    scale_ = qBound<qreal>(0.5, scale, 2.0);
    // Half the track's height plus the ring room: 32 / 2 + 5 = 21 at scale 1.
    setBorderRadius(trackHeight * scale_ / 2.0 + ringRoom);
    updateGeometry();
    update();
}

qreal ToggleSwitch::thumbPosition() const
{
    if (slide_->state() == QAbstractAnimation::Running)
        return slide_->currentValue().toDouble();
    return isChecked() ? 1.0 : 0.0;
}

QSize ToggleSwitch::sizeHint() const
{
    // Room round the track for the focus ring, apart from the track.
    return {int(std::ceil(trackWidth * scale_)) + 2 * ringRoom, int(std::ceil(trackHeight * scale_)) + 2 * ringRoom};
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    preparePainter(p);
    const QRectF area = paintBox();
    const QSizeF size(trackWidth * scale_, trackHeight * scale_);
    const QRectF track(area.center() - QPointF(size.width(), size.height()) / 2.0, size);
    const qreal t = thumbPosition();
    const qreal r = track.height() / 2.0;

    // Track: gold when on, dark with a muted border when off, blended while sliding.
    const qreal border = 2.0 * scale_;
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::mix(Theme::deep, Theme::gold, t));
    p.drawRoundedRect(track, r, r);
    // The border fades out as the gold comes in. Its rectangle is inset by half the pen, so the
    // stroke stays inside the track.
    if (t < 1.0) {
        QPen pen(Theme::withOpacity(Theme::muted, 0.7 * (1.0 - t)), border);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(
            track.adjusted(border / 2, border / 2, -border / 2, -border / 2), r - border / 2, r - border / 2);
    }

    // Thumb: small and muted off, larger and dark on.
    const qreal small = 16.0 * scale_, large = 24.0 * scale_;
    const qreal d = small + (large - small) * t;
    // Taken from the large thumb, so the centre's path does not depend on the current size. At
    // scale 1 the inset is 4 and the centre goes from 16 to 36 px along the track; halfway, a 20
    // px thumb sits at 26.
    const qreal inset = (track.height() - large) / 2.0;
    const qreal cxOff = track.left() + inset + large / 2.0;
    const qreal cxOn = track.right() - inset - large / 2.0;
    const QPointF c(cxOff + (cxOn - cxOff) * t, track.center().y());
    p.setPen(Qt::NoPen);
    p.setBrush(Theme::mix(Theme::muted, Theme::surface, t));
    p.drawEllipse(c, d / 2.0, d / 2.0);
}
