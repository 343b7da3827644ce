#include "ui/theme/app_theme.h"

#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QStyleFactory>
#include <QWidget>

namespace {

using TextStyle = AppTheme::TextStyle;

struct Scale {
    int size;
    QFont::Weight weight;
};

// Material's type scale; the theme puts DM Sans on all of it and then replaces four styles.
Scale baseScale(TextStyle s)
{
    switch (s) {
    case TextStyle::displayLarge:
        return {57, QFont::Normal};
    case TextStyle::displayMedium:
        return {45, QFont::Normal};
    case TextStyle::displaySmall:
        return {36, QFont::Normal};
    case TextStyle::headlineLarge:
        return {32, QFont::Normal};
    case TextStyle::headlineMedium:
        return {28, QFont::Normal};
    case TextStyle::headlineSmall:
        return {24, QFont::Normal};
    case TextStyle::titleLarge:
        return {22, QFont::Normal};
    case TextStyle::titleMedium:
        return {16, QFont::Medium};
    case TextStyle::titleSmall:
        return {14, QFont::Medium};
    case TextStyle::bodyLarge:
        return {16, QFont::Normal};
    case TextStyle::bodyMedium:
        return {14, QFont::Normal};
    case TextStyle::bodySmall:
        return {12, QFont::Normal};
    case TextStyle::labelLarge:
        return {14, QFont::Medium};
    case TextStyle::labelMedium:
        return {12, QFont::Medium};
    case TextStyle::labelSmall:
        return {11, QFont::Medium};
    case TextStyle::appBarTitle:
        return {18, QFont::DemiBold};
    }
    return {14, QFont::Normal};
}

QString rgba(const QColor& c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

} // namespace

const AppTheme& AppTheme::dark()
{
    static const AppTheme theme;
    return theme;
}

AppTheme::Style AppTheme::style(TextStyle which) const
{
    switch (which) {
    case TextStyle::bodyMedium:
        return {AppFonts::font(AppFonts::body, 14), Theme::muted};
    case TextStyle::displayLarge:
        return {AppFonts::font(AppFonts::display, 28, QFont::DemiBold), Theme::text};
    case TextStyle::displayMedium:
        return {AppFonts::font(AppFonts::display, 22, QFont::DemiBold), Theme::text};
    case TextStyle::titleMedium:
        return {AppFonts::font(AppFonts::display, 16, QFont::DemiBold), Theme::text};
    default:
        break;
    }
    const Scale s = baseScale(which);
    return {AppFonts::font(AppFonts::body, s.size, s.weight), Theme::text};
}

void AppTheme::applyTextStyle(QWidget* widget, TextStyle which, std::optional<QColor> colour)
{
    if (!widget)
        return;
    const Style s = dark().style(which);
    widget->setFont(s.font);
    setTextColour(widget, colour.value_or(s.colour));
}

void AppTheme::setTextColour(QWidget* widget, const QColor& colour)
{
    if (!widget)
        return;
    QPalette p = widget->palette();
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, colour);
        p.setColor(QPalette::Inactive, role, colour);
        p.setColor(QPalette::Disabled, role, Theme::withOpacity(colour, 0.38));
    }
    widget->setPalette(p);
}

QPalette AppTheme::palette() const
{
    QPalette p;
    const auto all = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(QPalette::All, role, c); };
    all(QPalette::Window, Theme::page);
    all(QPalette::WindowText, Theme::text);
    all(QPalette::Base, Theme::deep);
    all(QPalette::AlternateBase, Theme::surface);
    all(QPalette::Text, Theme::text);
    all(QPalette::PlaceholderText, Theme::muted);
    all(QPalette::Button, Theme::surface);
    all(QPalette::ButtonText, Theme::text);
    all(QPalette::BrightText, Theme::lightGold);
    all(QPalette::Highlight, Theme::gold);
    all(QPalette::HighlightedText, Theme::surface);
    all(QPalette::Link, Theme::gold);
    all(QPalette::LinkVisited, Theme::darkGold);
    all(QPalette::ToolTipBase, Theme::surface);
    all(QPalette::ToolTipText, Theme::text);
    all(QPalette::Light, Theme::outline);
    all(QPalette::Midlight, Theme::outline);
    all(QPalette::Mid, Theme::outline);
    all(QPalette::Dark, Theme::deep);
    all(QPalette::Shadow, Qt::black);
    const QColor disabledText = Theme::withOpacity(Theme::text, 0.38);
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabledText);
    p.setColor(QPalette::Disabled, QPalette::Text, disabledText);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabledText);
    return p;
}

QString AppTheme::styleSheet() const
{
    // Only what the palette cannot say: shapes of inputs, scroll bars, tool tips and text buttons.
    return QStringLiteral(R"(
QLineEdit, QPlainTextEdit, QTextEdit {
    background: %1; color: %2; border: 1px solid %3; border-radius: 14px;
    padding: 10px 12px; selection-background-color: %4; selection-color: %5;
    lineedit-password-character: 8226;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: %4; }
QLineEdit:disabled { color: %6; }
QLineEdit[bare="true"] { background: transparent; border: none; padding: 0; }
QToolTip { background: %5; color: %2; border: 1px solid %3; padding: 4px 8px; }
QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 2px; }
QScrollBar::handle { background: %7; border-radius: 3px; min-height: 24px; min-width: 24px; }
QScrollBar::handle:hover { background: %8; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QPushButton[textButton="true"] {
    background: transparent; border: none; color: %4; padding: 6px 10px; border-radius: 10px;
}
QPushButton[textButton="true"]:hover { background: %9; }
QPushButton[textButton="true"]:disabled { color: %6; }
QComboBox { combobox-popup: 0; }
QComboBox QAbstractItemView {
    background: %5; color: %2; border: 1px solid %3; padding: 4px; outline: 0;
    selection-background-color: %9; selection-color: %10;
}
QComboBox QAbstractItemView::item { min-height: 36px; padding: 0 12px; border-radius: 8px; }
QMenu { background: %5; color: %2; border: 1px solid %3; padding: 4px; }
QMenu::item { padding: 6px 18px; border-radius: 6px; }
QMenu::item:selected { background: %9; }
QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }
)")
        .arg(Theme::deep.name(), Theme::text.name(), Theme::outline.name(), Theme::gold.name(), Theme::surface.name(),
            rgba(Theme::withOpacity(Theme::text, 0.38)), rgba(Theme::withOpacity(Theme::gold, 0.25)),
            rgba(Theme::withOpacity(Theme::gold, 0.45)), rgba(Theme::withOpacity(Theme::gold, 0.12)),
            Theme::lightGold.name());
}

void AppTheme::apply(QApplication& app)
{
    AppFonts::ensureLoaded();
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const AppTheme& theme = dark();
    QApplication::setPalette(theme.palette());
    QApplication::setFont(theme.font(TextStyle::bodyLarge));
    app.setStyleSheet(theme.styleSheet());
}
