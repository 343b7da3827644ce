#pragma once

#include "ui/kit/tv_tap.h"

class QPainter;

// A tap that holds an on/off value, the ground of CheckBox and ToggleSwitch: a tap, Space or Enter
// flips it while enabled; toggled() follows every change of the value, clicked() only the user's
// flips. It reads as a check box to assistive technology, and shows the pointing hand only while
// enabled.
class CheckableTap : public TvTap {
    Q_OBJECT

public:
    bool isChecked() const { return checked_; }
    // Sets the value without counting as the user's flip.
    void setChecked(bool checked);
    void toggle();

signals:
    void toggled(bool checked);
    void clicked(bool checked);

protected:
    CheckableTap(bool checked, QWidget* parent);

    // After the value changed, before anyone hears of it.
    virtual void checkedChange() { }
    // Readies `painter` as both paint: smooth, in the focus scale, dimmed while disabled.
    void preparePainter(QPainter& painter) const;
    void changeEvent(QEvent* event) override;

private:
    void flipByUser();

    bool checked_;
};
