#pragma once

#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"

#include <optional>

class QVariantAnimation;
class VelorLoader;

// The page and dialog buttons besides GlowButton and TextButton:
// - primary: gold fill, dark ink;
// - secondary: dark fill, light label (gold icon);
// - outlined: no fill, a 1 px gold border, gold label.
// An optional icon before a one-line label that is cut with an ellipsis when it does not fit. While
// busy a small spinner stands in place of icon and label and taps are ignored; without an action,
// or disabled, the button is dimmed.
class ActionButton : public TvTap {
    Q_OBJECT

public:
    enum class Kind { primary, secondary, outlined };

    explicit ActionButton(Kind kind, QString label = {}, Callback action = {}, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setIcon(std::optional<AppIcon> icon);
    void setAction(Callback action);
    // A thin gold border on the filled kinds too.
    void setBordered(bool bordered);
    // The button's height (48 by default); its width follows the label unless laid out wider.
    void setHeight(int height);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    bool isLive() const { return hasAction() && isEnabled() && !busy_; }
    bool isSpinning() const;
    // While busy, a VelorLoader of this size and colour stands in for the small spinner.
    void setBusyLoader(qreal size, const QColor& colour);
    VelorLoader* busyLoader() const { return loader_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeLoader();
    QFont labelFont() const;
    void updateCursor();

    Kind kind_;
    QString label_;
    Callback action_;
    std::optional<AppIcon> icon_;
    int height_ = 48;
    bool bordered_ = false;
    bool busy_ = false;
    bool hovered_ = false;
    QVariantAnimation* spin_;
    VelorLoader* loader_ = nullptr;
};
