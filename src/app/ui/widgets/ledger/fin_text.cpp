/*
 * Makes labels of one font face for the finance pages.
 */
#include "ui/widgets/ledger/fin_text.h"

#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

#include <QLabel>

namespace finance {

QLabel* label(const QString& text, int px, const QColor& colour, QFont::Weight weight, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // By default QLabel guesses the format and would render text that looks like markup as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setFont(AppFonts::font(AppFonts::body, px, weight));
    AppTheme::setTextColour(l, colour);
    return l;
}

} // namespace finance
