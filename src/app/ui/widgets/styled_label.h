#pragma once

#include "ui/theme/app_theme.h"

#include <QFont>
#include <QLabel>

#include <memory>
#include <optional>

class QTextLayout;

// A label in one of the theme's text styles: font and colour come from the theme through the font
// and palette, never a style sheet. Plain text unless told otherwise (panel and node texts are
// never read as markup).
class StyledLabel : public QLabel {
    Q_OBJECT

public:
    explicit StyledLabel(AppTheme::TextStyle style, const QString& text = {}, QWidget* parent = nullptr);
    StyledLabel(AppTheme::TextStyle style, const QString& text, const QColor& colour, QWidget* parent = nullptr);
    ~StyledLabel() override;

    void setTextStyle(AppTheme::TextStyle style);
    // A colour in place of the style's own; none goes back to it.
    void setColour(std::optional<QColor> colour);
    QColor colour() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // One line of plain text is drawn as QLabel draws it, from a layout kept until the text or the
    // font changes: a label under a breathing glow repaints every frame, and shaping its text
    // each time cost more than drawing it. Anything else is QLabel's own paint.
    bool paintKeptLine();

    AppTheme::TextStyle style_;
    std::optional<QColor> colour_;
    std::unique_ptr<QTextLayout> line_;
    QString lineText_;
    QFont lineFont_;
};
