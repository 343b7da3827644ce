#include "ui/widgets/glow_button.h"

#include "ui/kit/accessible_name.h"
#include "ui/kit/pause_while_hidden.h"
#include "ui/kit/soft_shadow.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/velor_loader.h"

#include <QPainter>
#include <QVariantAnimation>

namespace {
constexpr qreal cornerRadius = 18;
constexpr int iconSize = 18;
} // namespace

GlowButton::GlowButton(QString label, Callback onPressed, std::optional<AppIcon> icon, QWidget* parent)
    : TvTap(parent)
    , label_(std::move(label))
    , icon_(icon)
    , fade_(new QVariantAnimation(this))
    , spin_(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setLightRing(true);
    setBorderRadius(cornerRadius);
    setRingMargins(shadowMargins);
    setScalesWithFocus(true);
    kit::setAccessibleName(this, label_);
    fade_->setDuration(250);
    fade_->setEasingCurve(QEasingCurve::Linear);
    connect(fade_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, fade_);
    spin_->setStartValue(0.0);
    spin_->setEndValue(1.0);
    spin_->setDuration(VelorLoader::periodMs);
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    kit::pauseWhileHidden(this, spin_);
    fade_->setStartValue(1.0);
    fade_->setEndValue(1.0);
    setOnPressed(std::move(onPressed));
    fade_->setCurrentTime(fade_->duration());
}

void GlowButton::setLabel(const QString& label)
{
    label_ = label;
    kit::setAccessibleName(this, label);
    updateGeometry();
    update();
}

void GlowButton::setOnPressed(Callback onPressed)
{
    const bool had = hasAction();
    setOnTap(std::move(onPressed));
    setCursor(hasAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    const qreal target = hasAction() ? 1.0 : 0.5;
    if (had != hasAction() || fade_->endValue().toDouble() != target) {
        fade_->stop();
        fade_->setStartValue(fadeOpacity());
        fade_->setEndValue(target);
        fade_->start();
    }
}

void GlowButton::setIcon(std::optional<AppIcon> icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

void GlowButton::setBusy(bool busy)
{
    if (busy == busy_)
        return;
    busy_ = busy;
    if (busy_)
        spin_->start();
    else
        spin_->stop();
    update();
}

qreal GlowButton::fadeOpacity() const
{
    return fade_->state() == QAbstractAnimation::Running ? fade_->currentValue().toDouble()
                                                         : fade_->endValue().toDouble();
}

bool GlowButton::isAnimating() const
{
    return fade_->state() == QAbstractAnimation::Running || spin_->state() == QAbstractAnimation::Running;
}

QFont GlowButton::labelFont() const
{
    QFont f = AppFonts::font(AppFonts::body, 16, QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return f;
}

QSize GlowButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int content = fm.horizontalAdvance(label_) + (icon_ ? iconSize + 8 : 0);
    const int h = qMax(24, fm.height()) + 28;
    return QSize(content + 44, h).grownBy(shadowMargins);
}

void GlowButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(fadeOpacity());
    p.setTransform(focusTransform());
    const QRectF box = paintBox();
    kit::paintShadow(p, box, cornerRadius, {18, 0, {0, 10}, Theme::withOpacity(Theme::gold, 0.35)});
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0.0, Theme::gold);
    fill.setColorAt(1.0, Theme::lightGold);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, cornerRadius, cornerRadius);

    const QColor ink = Theme::surface;
    if (busy_) {
        VelorLoader::paintEmblem(
            p, QRectF(box.center() - QPointF(12, 12), QSizeF(24, 24)), spin_->currentValue().toDouble(), ink);
        return;
    }
    const QFont font = labelFont();
    const QFontMetrics fm(font);
    const qreal textWidth = fm.horizontalAdvance(label_);
    const qreal total = textWidth + (icon_ ? iconSize + 8 : 0);
    qreal x = box.center().x() - total / 2.0;
    if (icon_) {
        AppIcons::paint(p, QRectF(x, box.center().y() - iconSize / 2.0, iconSize, iconSize), *icon_, ink);
        x += iconSize + 8;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, box.top(), textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}
