/*
 * Draws a flat button by hand, with sizeHint() and paintEvent() measuring the label by the same
 * labelFont() and icon constants so that the room asked for fits what is drawn. Setters that can
 * change the width (label, weight, icon) call updateGeometry() as well as update(); colour, hover
 * and action only repaint. Whether the button is live is worked out at each paint from its action
 * and enabled state, not stored.
 */
#include "ui/widgets/text_button.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>

TextButton::TextButton(QString label, QWidget* parent)
    : TvTap(parent)
    , label_(std::move(label))
    , colour_(Theme::gold)
{
    // The hover highlight in paintEvent() uses the same 10 px radius; change both together.
    setBorderRadius(10);
    setScalesWithFocus(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    kit::setAccessibleName(this, label_);
}

void TextButton::setLabel(const QString& label)
{
    label_ = label;
    kit::setAccessibleName(this, label);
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
    // Asked after setOnTap(), so the cursor follows the new action.
    setCursor(hasAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void TextButton::setIcon(std::optional<AppIcon> icon)
{
    icon_ = icon;
    updateGeometry();
    update();
}

namespace {
constexpr int iconSize = 18;
constexpr int iconGap = 6;
} // namespace

QFont TextButton::labelFont() const
{
    return AppFonts::font(AppFonts::body, 14, bold_ ? QFont::Bold : QFont::Medium);
}

QSize TextButton::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int iconRoom = icon_ ? iconSize + (label_.isEmpty() ? 0 : iconGap) : 0;
    // A 40 px label with an icon asks for 40 + 18 + 6 + 24 = 88 px, an icon alone for 18 + 24 =
    // 42, since the gap counts only beside text.
    return {fm.horizontalAdvance(label_) + iconRoom + 24, qMax(36, fm.height() + 14)};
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
    p.setTransform(focusTransform());
    const QRectF box = paintBox();
    const bool live = hasAction() && isEnabled();
    if (hovered_ && live) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::withOpacity(colour_, 0.12));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 10, 10);
    }
    const QColor ink = live ? colour_ : Theme::withOpacity(colour_, 0.38);
    const QFont font = labelFont();
    const QFontMetricsF fm(font);
    const qreal textWidth = fm.horizontalAdvance(label_);
    const qreal total = textWidth + (icon_ ? iconSize + (label_.isEmpty() ? 0 : iconGap) : 0);
    // Icon and label are centred as one block: in a box centred at 50, a total of 64 starts at 18
    // and its text at 42.
    qreal x = box.center().x() - total / 2.0;
    if (icon_) {
        AppIcons::paint(p, QRectF(x, box.center().y() - iconSize / 2.0, iconSize, iconSize), *icon_, ink);
        x += iconSize + iconGap;
    }
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRectF(x, box.top(), textWidth + 2, box.height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}
