#pragma once

#include "ui/kit/tv_tap.h"

#include <QString>

// A check box in the theme with an optional label beside it; tapping the box or the label flips
// it. Checked: a gold box with a dark tick; unchecked: an empty box with a muted border.
// toggled() follows every change, clicked() only the user's flips. Disabled, it is dimmed.
class CheckBox : public TvTap {
    Q_OBJECT

public:
    explicit CheckBox(QString label = {}, bool checked = false, QWidget* parent = nullptr);

    bool isChecked() const { return checked_; }
    void setChecked(bool checked);
    void toggle();
    void setLabel(const QString& label);
    QString label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int boxSize = 18;

signals:
    void toggled(bool checked);
    void clicked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    QString label_;
    bool checked_;
};
