#pragma once

#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"

#include <QColor>

// A round icon button (a toolbar's back, refresh or close): the glyph in the text colour (or a
// colour given), a faint circle under the pointer, a tool tip that is also its accessible name.
// Without an action, or disabled, it is dimmed and ignores taps and keys.
class IconButton : public TvTap {
    Q_OBJECT

public:
    explicit IconButton(AppIcon icon, QString toolTip = {}, Callback action = {}, QWidget* parent = nullptr);

    void setIcon(AppIcon icon);
    AppIcon icon() const { return icon_; }
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    void setToolTipText(const QString& text);
    void setAction(Callback action);
    // The glyph's size; the button is 16 px larger.
    void setIconSize(int size);
    int iconSize() const { return iconSize_; }
    // Taps and keys reach the action.
    bool isLive() const { return hasAction() && isEnabled(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    AppIcon icon_;
    QColor colour_;
    int iconSize_ = 24;
    bool hovered_ = false;
};
