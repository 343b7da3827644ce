/*
 * Replaces the look of a combo box with a field that has a floating label, and leaves entries,
 * selection and the list to QComboBox. paintEvent() derives everything from the current state, so
 * the code that changes the label, the focus or the open list only has to ask for a repaint.
 */
#include "ui/widgets/drop_down.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"

#include <QAbstractItemView>
#include <QPainter>

namespace {
constexpr int fieldHeight = 56;
constexpr int sidePadding = 14;
constexpr int arrowSize = 22;
} // namespace

DropDown::DropDown(QWidget* parent)
    : QComboBox(parent)
{
    setFont(AppFonts::font(AppFonts::body, 15));
    view()->setFont(AppFonts::font(AppFonts::body, 15));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

void DropDown::setLabel(const QString& label)
{
    label_ = label;
    kit::setAccessibleName(this, label);
    update();
}

void DropDown::showPopup()
{
    // Set before the base call, so a repaint while the list is opening already finds it open.
    open_ = true;
    update();
    QComboBox::showPopup();
}

void DropDown::hidePopup()
{
    QComboBox::hidePopup();
    open_ = false;
    update();
}

QSize DropDown::sizeHint() const
{
    const QFontMetrics fm(font());
    int widest = label_.isEmpty() ? 0 : QFontMetrics(AppFonts::font(AppFonts::body, 12)).horizontalAdvance(label_);
    // Measures every entry, not just the chosen one, so the hint stays the same when the choice
    // changes. A widest text of 180 gives 180 + 28 + 22 + 8 = 238; one of 100 gives the floor of
    // 200.
    for (int i = 0; i < count(); ++i)
        widest = qMax(widest, fm.horizontalAdvance(itemText(i)));
    return {qMax(200, widest + 2 * sidePadding + arrowSize + 8), fieldHeight};
}

QSize DropDown::minimumSizeHint() const
{
    return {120, fieldHeight};
}

void DropDown::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    // The border, arrow and floating label take their colour from the focus.
    update();
}

void DropDown::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    update();
}

void DropDown::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Applies to everything drawn below, so the whole field dims together.
    if (!isEnabled())
        p.setOpacity(0.38);
    const bool lit = hasFocus() || open_;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(lit ? Theme::gold : Theme::outline, 1));
    p.setBrush(Theme::deep);
    p.drawRoundedRect(box, AppTheme::inputRadius, AppTheme::inputRadius);

    // Where text must end to stay clear of the arrow: at a width of 240 this is 198, which leaves
    // 184 for text.
    const qreal right = width() - sidePadding - arrowSize - 6;
    const QString current = currentText();
    // The label floats only when there is an entry to sit above. In a field 56 high the label then
    // takes 7 to 25 and the entry 24 to 48; either one alone is centred over the full height.
    const bool floats = !label_.isEmpty() && !current.isEmpty();
    if (!label_.isEmpty()) {
        p.setFont(AppFonts::font(AppFonts::body, floats ? 12 : 15));
        p.setPen(floats && lit ? Theme::gold : Theme::muted);
        const QRectF area = floats ? QRectF(sidePadding, 7, right - sidePadding, 18)
                                   : QRectF(sidePadding, 0, right - sidePadding, height());
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(label_, Qt::ElideRight, int(area.width())));
    }
    if (!current.isEmpty()) {
        p.setFont(font());
        p.setPen(Theme::text);
        const QRectF area = floats ? QRectF(sidePadding, height() / 2.0 - 4, right - sidePadding, 24)
                                   : QRectF(sidePadding, 0, right - sidePadding, height());
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
            p.fontMetrics().elidedText(current, Qt::ElideRight, int(area.width())));
    }
    AppIcons::paint(p, QRectF(width() - sidePadding - arrowSize, (height() - arrowSize) / 2.0, arrowSize, arrowSize),
        AppIcon::expandMore, lit ? Theme::gold : Theme::muted);
}
