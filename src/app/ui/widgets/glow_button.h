#pragma once

#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"

#include <optional>

class QVariantAnimation;

// The gold call-to-action button: a left-to-right gold gradient with a soft gold shadow, an icon and
// the label in dark ink. While busy it shows only a small loader. Without an action it is disabled
// and fades to 50 % (250 ms), and back when it gets one again; busy alone does not disable it.
// It reserves room below itself for its shadow (shadowMargins).
class GlowButton : public TvTap {
    Q_OBJECT

public:
    static inline const QMargins shadowMargins {8, 4, 8, 16};

    explicit GlowButton(
        QString label, Callback onPressed = {}, std::optional<AppIcon> icon = std::nullopt, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setOnPressed(Callback onPressed);
    void setIcon(std::optional<AppIcon> icon);
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    // The whole button's opacity now (1, or 0.5 without an action, animating between).
    qreal fadeOpacity() const;
    bool isAnimating() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString label_;
    std::optional<AppIcon> icon_;
    bool busy_ = false;
    QVariantAnimation* fade_;
    QVariantAnimation* spin_;
};
