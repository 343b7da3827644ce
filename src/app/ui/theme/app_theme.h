#pragma once

#include "ui/theme/theme_colors.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>

class QApplication;
class QWidget;

// The application's one theme: black pages, dark brown-black surfaces, gold accents, warm off-white
// text; DM Sans for text, Space Grotesk for display and medium titles. It is dark whatever the
// system's setting. apply() installs it on the application (Fusion style, palette, style sheet,
// default font); widgets that paint themselves ask for fonts and colours by text style.
class AppTheme final {
public:
    // The text styles of the theme, after Material's type scale.
    enum class TextStyle {
        displayLarge,
        displayMedium,
        displaySmall,
        headlineLarge,
        headlineMedium,
        headlineSmall,
        titleLarge,
        titleMedium,
        titleSmall,
        bodyLarge,
        bodyMedium,
        bodySmall,
        labelLarge,
        labelMedium,
        labelSmall,
        appBarTitle,
    };

    struct Style {
        QFont font;
        QColor colour;
    };

    // The theme; built once.
    static const AppTheme& dark();

    Style style(TextStyle which) const;
    QFont font(TextStyle which) const { return style(which).font; }
    QColor colour(TextStyle which) const { return style(which).colour; }

    // Gives `widget` the font and text colour of `which` (or `colour`) through its font and
    // palette, so no widget writes a style sheet of its own for its text.
    static void applyTextStyle(QWidget* widget, TextStyle which, std::optional<QColor> colour = std::nullopt);
    // Only the text colour, through the palette.
    static void setTextColour(QWidget* widget, const QColor& colour);

    QPalette palette() const;
    QString styleSheet() const;

    // Fusion, the dark palette, the style sheet and the body font, whatever the system's scheme.
    static void apply(QApplication& app);

    static constexpr int inputRadius = 14;
    static constexpr int cardRadius = 20;
    // The keyboard focus highlight: gold at this opacity.
    static constexpr qreal focusOpacity = 0.32;
    static QColor focusColour() { return Theme::withOpacity(Theme::gold, focusOpacity); }

private:
    AppTheme() = default;
};
