#pragma once

#include "ui/theme/app_theme.h"

#include <QLabel>

#include <optional>

// A label in one of the theme's text styles: font and colour come from the theme through the font
// and palette, never a style sheet. Plain text unless told otherwise (panel and node texts are
// never read as markup).
class StyledLabel : public QLabel {
    Q_OBJECT

public:
    explicit StyledLabel(AppTheme::TextStyle style, const QString& text = {}, QWidget* parent = nullptr);
    StyledLabel(AppTheme::TextStyle style, const QString& text, const QColor& colour, QWidget* parent = nullptr);

    void setTextStyle(AppTheme::TextStyle style);
    // A colour in place of the style's own; none goes back to it.
    void setColour(std::optional<QColor> colour);
    QColor colour() const;

private:
    AppTheme::TextStyle style_;
    std::optional<QColor> colour_;
};
