/*
 * Keeps the whole text aside and shows as much of it as fits. Each resize cuts from the whole text
 * again, so widening brings letters back.
 */
#include "ui/widgets/elided_label.h"

#include "ui/kit/accessible_name.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_theme.h"

ElidedLabel::ElidedLabel(QString text, int px, const QColor& colour, int minimumWidth, QWidget* parent)
    : QLabel(parent)
    , full_(std::move(text))
{
    setTextFormat(Qt::PlainText);
    setFont(AppFonts::font(AppFonts::body, px));
    AppTheme::setTextColour(this, colour);
    setMinimumWidth(minimumWidth);
    // Layouts ignore the text's own width, so a long text can shrink to the minimum width.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The name first: the text (cut or not) then announces no second name.
    kit::setAccessibleName(this, full_);
    setText(full_);
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
}
