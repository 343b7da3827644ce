/*
 * Paints a label over a figure with its unit and gives the same texts to assistive technology.
 * Each setter stores its text, then renews the accessible name, the size hint and the picture,
 * since all three are derived from the texts. The widths in sizeHint() follow the drawing in
 * paintEvent(), so the two must change together.
 */
#include "ui/widgets/ledger/fin_stat.h"

#include "l10n/tr.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/accessible_text.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

FinStat::FinStat(
    QString label, QString value, std::optional<QString> unit, bool big, std::optional<AppIcon> icon, QWidget* parent)
    : QWidget(parent)
    , label_(std::move(label))
    , value_(std::move(value))
    , unit_(std::move(unit))
    , big_(big)
    , icon_(icon)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    kit::exposePaintedText(this);
    updateAccessibleName();
}

void FinStat::updateAccessibleName()
{
    // Read as it shows: the label, then the figure with its unit.
    const QString u = unit();
    kit::setAccessibleName(this, label_ + u' ' + value_ + (u.isEmpty() ? QString() : u' ' + u));
}

void FinStat::setLabel(const QString& label)
{
    label_ = label;
    updateAccessibleName();
    updateGeometry();
    update();
}

void FinStat::setValue(const QString& value)
{
    value_ = value;
    updateAccessibleName();
    updateGeometry();
    update();
}

void FinStat::setUnit(std::optional<QString> unit)
{
    unit_ = std::move(unit);
    updateAccessibleName();
    updateGeometry();
    update();
}

QString FinStat::unit() const
{
    // Looked up at each call and not stored, so the default unit follows the language. A unit set
    // to an empty string is kept and shows nothing.
    return unit_ ? *unit_ : l10n::tr(u"元");
}

QFont FinStat::labelFont() const
{
    return AppFonts::font(AppFonts::body, 12);
}

QFont FinStat::valueFont() const
{
    return AppFonts::font(AppFonts::display, big_ ? 30 : 20, QFont::Bold);
}

QFont FinStat::unitFont() const
{
    return AppFonts::font(AppFonts::body, 12);
}

QSize FinStat::sizeHint() const
{
    const QFontMetrics lm(labelFont());
    const QFontMetrics vm(valueFont());
    const QFontMetrics um(unitFont());
    // The 18 px are the icon's 14 and a gap of 4, as in paintEvent().
    const int labelW = (icon_ ? 18 : 0) + lm.horizontalAdvance(label_);
    const QString u = unit();
    const int valueW = vm.horizontalAdvance(value_) + (u.isEmpty() ? 0 : um.horizontalAdvance(u' ' + u));
    return {qMax(labelW, valueW), lm.height() + 4 + vm.height()};
}

QSize FinStat::minimumSizeHint() const
{
    // The width may fall well below the hint because the label is elided and the value line
    // shrinks. The height stays that of the unscaled figure.
    return {40, sizeHint().height()};
}

void FinStat::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetrics lm(labelFont());
    int x = 0;
    if (icon_) {
        AppIcons::paint(p, QRectF(0, (lm.height() - 14) / 2.0, 14, 14), *icon_, Theme::muted);
        x = 18;
    }
    p.setFont(labelFont());
    p.setPen(Theme::muted);
    p.drawText(QRect(x, 0, width() - x, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        lm.elidedText(label_, Qt::ElideRight, width() - x));

    // The value and unit as one line, scaled down from the left when wider than the card allows.
    const QFontMetrics vm(valueFont());
    const QFontMetrics um(unitFont());
    const QString u = unit();
    const QString unitText = u.isEmpty() ? QString() : QStringLiteral(" ") + u;
    const int natural = vm.horizontalAdvance(value_) + um.horizontalAdvance(unitText);
    const qreal scale = natural > width() && natural > 0 ? qreal(width()) / natural : 1.0;
    p.save();
    // Moved before scaling, so that the line starts at the same height under the label however
    // much it shrinks.
    p.translate(0, lm.height() + 4);
    p.scale(scale, scale);
    p.setFont(valueFont());
    p.setPen(Theme::lightGold);
    p.drawText(QPointF(0, vm.ascent()), value_);
    p.setFont(unitFont());
    p.setPen(Theme::muted);
    // The unit starts where the value ends and uses the value's ascent, so that both fonts stand
    // on one baseline. Positions are in unscaled units, as the painter scales them.
    p.drawText(QPointF(vm.horizontalAdvance(value_), vm.ascent()), unitText);
    p.restore();
}

void FinStat::changeEvent(QEvent* event)
{
    // The default unit may now read differently, which changes the name, the width and the
    // picture. The label and value come from the owner and are left alone.
    if (event->type() == QEvent::LanguageChange) {
        updateAccessibleName();
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}
