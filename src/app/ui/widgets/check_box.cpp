#include "ui/widgets/check_box.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/theme_colors.h"

#include <QPainter>

namespace {
constexpr int gap = 10;
constexpr int padX = 6;
constexpr int minHeight = 36;
} // namespace

CheckBox::CheckBox(QString label, bool checked, QWidget* parent)
    : CheckableTap(checked, parent)
    , label_(std::move(label))
{
    setBorderRadius(8);
    kit::setAccessibleName(this, label_);
}

void CheckBox::setLabel(const QString& label)
{
    label_ = label;
    kit::setAccessibleName(this, label);
    updateGeometry();
    update();
}

QFont CheckBox::labelFont() const
{
    return AppFonts::font(AppFonts::body, 14);
}

QSize CheckBox::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int text = label_.isEmpty() ? 0 : gap + fm.horizontalAdvance(label_);
    return {2 * padX + boxSize + text + 2, qMax(minHeight, fm.height() + 12)};
}

void CheckBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    preparePainter(p);
    const QRectF area = paintBox();
    const QRectF box(area.left() + padX, area.center().y() - boxSize / 2.0, boxSize, boxSize);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::gold);
        p.drawRoundedRect(box, 4, 4);
        AppIcons::paint(p, box.adjusted(1, 1, -1, -1), AppIcon::check, Theme::surface);
    } else {
        p.setPen(QPen(Theme::muted, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
    }
    if (label_.isEmpty())
        return;
    p.setFont(labelFont());
    p.setPen(Theme::text);
    const QRectF text(box.right() + gap, area.top(), area.right() - box.right() - gap, area.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        p.fontMetrics().elidedText(label_, Qt::ElideRight, int(text.width())));
}
