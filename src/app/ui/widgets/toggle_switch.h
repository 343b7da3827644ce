#pragma once

#include "ui/kit/tv_tap.h"

class QVariantAnimation;

// An on/off switch: a pill track, gold when on with a dark thumb at the end, dark with a muted
// thumb at the start when off; the thumb slides in 150 ms. A tap, Space or Enter flips it.
// toggled() follows every change of the value, clicked() only the user's flips. Disabled, it is
// dimmed and cannot be flipped. `scale` draws it smaller or larger (0.85 beside a small label).
class ToggleSwitch : public TvTap {
    Q_OBJECT

public:
    explicit ToggleSwitch(bool checked = false, QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    // Sets the value without counting as the user's flip; the thumb jumps when hidden.
    void setChecked(bool checked);
    void toggle();
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    // Where the thumb stands now, 0 (off) to 1 (on).
    qreal thumbPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int trackWidth = 52;
    static constexpr int trackHeight = 32;

signals:
    void toggled(bool checked);
    void clicked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void flipByUser();

    bool checked_;
    qreal scale_ = 1.0;
    QVariantAnimation* slide_;
};
