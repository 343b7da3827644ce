#include "ui/widgets/icon_button.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/theme_colors.h"

#include <QEvent>
#include <QPainter>

IconButton::IconButton(AppIcon icon, QString toolTip, Callback action, QWidget* parent)
    : TvTap(parent)
    , icon_(icon)
    , colour_(Theme::text)
{
    setAttribute(Qt::WA_Hover);
    setScalesWithFocus(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTipText(toolTip);
    setAction(std::move(action));
    setBorderRadius(sizeHint().height() / 2.0);
}

void IconButton::setIcon(AppIcon icon)
{
    icon_ = icon;
    update();
}

void IconButton::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void IconButton::setToolTipText(const QString& text)
{
    setToolTip(text);
    kit::setAccessibleName(this, text);
}

void IconButton::setAction(Callback action)
{
    setOnTap(std::move(action));
    setCursor(isLive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void IconButton::setIconSize(int size)
{
    iconSize_ = qMax(8, size);
    setBorderRadius(sizeHint().height() / 2.0);
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    return {iconSize_ + 16, iconSize_ + 16};
}

void IconButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    TvTap::enterEvent(event);
}

void IconButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    TvTap::leaveEvent(event);
}

void IconButton::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        setCursor(isLive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    TvTap::changeEvent(event);
}

void IconButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(focusTransform());
    const QRectF box = paintBox();
    const qreal side = qMin(box.width(), box.height());
    const QRectF circle(box.center() - QPointF(side, side) / 2.0, QSizeF(side, side));
    if (hovered_ && isLive()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(colour_, 0.10));
        p.drawEllipse(circle);
    }
    const QRectF glyph(circle.center() - QPointF(iconSize_, iconSize_) / 2.0, QSizeF(iconSize_, iconSize_));
    AppIcons::paint(p, glyph, icon_, isLive() ? colour_ : Theme::withOpacity(colour_, 0.38));
}
