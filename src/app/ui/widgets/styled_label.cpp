#include "ui/widgets/styled_label.h"

StyledLabel::StyledLabel(AppTheme::TextStyle style, const QString& text, QWidget* parent)
    : QLabel(parent)
    , style_(style)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    AppTheme::applyTextStyle(this, style_);
}

StyledLabel::StyledLabel(AppTheme::TextStyle style, const QString& text, const QColor& colour, QWidget* parent)
    : StyledLabel(style, text, parent)
{
    setColour(colour);
}

void StyledLabel::setTextStyle(AppTheme::TextStyle style)
{
    style_ = style;
    AppTheme::applyTextStyle(this, style_, colour_);
}

void StyledLabel::setColour(std::optional<QColor> colour)
{
    colour_ = colour;
    AppTheme::applyTextStyle(this, style_, colour_);
}

QColor StyledLabel::colour() const
{
    return colour_.value_or(AppTheme::dark().colour(style_));
}
