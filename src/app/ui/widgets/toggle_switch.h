#pragma once

#include "ui/widgets/checkable_tap.h"

class QVariantAnimation;

// An on/off switch: a pill track, gold when on with a dark thumb at the end, dark with a muted
// thumb at the start when off; the thumb slides in 150 ms. A tap, Space or Enter flips it.
// toggled() follows every change of the value, clicked() only the user's flips. Disabled, it is
// dimmed and cannot be flipped. `scale` draws it smaller or larger (0.85 beside a small label).
class ToggleSwitch : public CheckableTap {
    Q_OBJECT

public:
    explicit ToggleSwitch(bool checked = false, QWidget* parent = nullptr);

    // setChecked() does not count as the user's flip; the thumb jumps when hidden.
    void setScale(qreal scale);
    qreal scale() const { return scale_; }
    // Where the thumb stands now, 0 (off) to 1 (on).
    qreal thumbPosition() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int trackWidth = 52;
    static constexpr int trackHeight = 32;

protected:
    void paintEvent(QPaintEvent* event) override;
    void checkedChange() override;

private:
    qreal scale_ = 1.0;
    QVariantAnimation* slide_;
};
