#include "ui/widgets/text_button.h"

#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>

TextButton::TextButton(QString label, QWidget* parent)
    : TvTap(parent)
    , label_(std::move(label))
    , colour_(Theme::gold)
{
    setBorderRadius(10);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label_);
}

void TextButton::setLabel(const QString& label)
{
    label_ = label;
    setAccessibleName(label);
    updateGeometry();
    update();
}

void TextButton::setColour(const QColor& colour)
{
    colour_ = colour;
    update();
}

void TextButton::setBold(bool bold)
{
    bold_ = bold;
    updateGeometry();
    update();
}

void TextButton::setAction(Callback action)
{
    setOnTap(std::move(action));
    setCursor(hasAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QFont TextButton::labelFont() const
{
    return AppFonts::font(AppFonts::body, 14, bold_ ? QFont::Bold : QFont::Medium);
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    return {fm.horizontalAdvance(label_) + 24, qMax(36, fm.height() + 14)};
}

void TextButton::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    TvTap::enterEvent(event);
}

void TextButton::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    TvTap::leaveEvent(event);
}

void TextButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool live = hasAction() && isEnabled();
    if (hovered_ && live) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(colour_, 0.12));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
    }
    p.setFont(labelFont());
    p.setPen(live ? colour_ : Theme::withOpacity(colour_, 0.38));
    p.drawText(rect(), Qt::AlignCenter, label_);
}
