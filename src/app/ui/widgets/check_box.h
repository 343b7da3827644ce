#pragma once

#include "ui/widgets/checkable_tap.h"

#include <QString>

// A check box in the theme with an optional label beside it; tapping the box or the label flips
// it. Checked: a gold box with a dark tick; unchecked: an empty box with a muted border.
// toggled() follows every change, clicked() only the user's flips. Disabled, it is dimmed.
class CheckBox : public CheckableTap {
    Q_OBJECT

public:
    explicit CheckBox(QString label = {}, bool checked = false, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int boxSize = 18;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;

    QString label_;
};
