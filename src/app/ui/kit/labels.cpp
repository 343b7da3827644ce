
/*
 * Builds text and icon labels with font, colour and pixmap taken from the theme helpers.
 */
#include "ui/kit/labels.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

#include <QLabel>

namespace kit {

QLabel* textLabel(const QString& text, int px, const QColor& colour, QFont::Weight weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppFonts::font(AppFonts::body, px, weight));
    AppTheme::setTextColour(l, colour);
    return l;
}

QLabel* iconLabel(AppIcon icon, int size, const QColor& colour, qreal dpr, IconFit fit)
{
    // Made without a parent, so the caller has to put it in a widget or layout that takes
    // ownership.
    auto* l = new QLabel;
    l->setPixmap(AppIcons::pixmap(icon, size, colour, dpr));
    l->setFixedSize(size, size);
    l->setScaledContents(fit == IconFit::scaled);
    return l;
}

} // namespace kit
