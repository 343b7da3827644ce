#include "ui/widgets/gradient_card.h"

#include "ui/kit/soft_shadow.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

GradientCard::GradientCard(QWidget* child, QMargins padding, qreal borderRadius, qreal opacity,
    std::optional<QColor> borderColour, QWidget* parent)
    : QWidget(parent)
    , padding_(padding)
    , radius_(borderRadius)
    , opacity_(opacity)
    , border_(borderColour.value_or(Theme::withOpacity(Theme::outline, 0.5)))
{
    setAttribute(Qt::WA_NoSystemBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding_ + shadowMargins);
    layout->setSpacing(0);
    if (child)
        setChild(child);
}

void GradientCard::setChild(QWidget* child)
{
    if (child_) {
        layout()->removeWidget(child_);
        child_->deleteLater();
    }
    child_ = child;
    if (child_)
        layout()->addWidget(child_);
}

QRectF GradientCard::cardRect() const
{
    return QRectF(rect().marginsRemoved(shadowMargins));
}

void GradientCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = cardRect();
    kit::paintShadow(p, box, radius_, {20, 0, {0, 10}, QColor(0, 0, 0, int(0.2 * 255))});
    QPainterPath shape;
    shape.addRoundedRect(box, radius_, radius_);
    p.fillPath(shape, Theme::withOpacity(Theme::surface, opacity_));
    QLinearGradient sheen(box.topLeft(), box.bottomRight());
    sheen.setColorAt(0.0, QColor(255, 255, 255, int(0.05 * 255)));
    sheen.setColorAt(1.0, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    p.setPen(QPen(border_, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
}
