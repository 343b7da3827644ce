#pragma once

#include "ui/kit/tv_tap.h"
#include "ui/theme/app_icons.h"

#include <QColor>

#include <optional>

// A flat text button: the label in gold (or a colour given), optionally after an icon, a faint
// highlight under the pointer, the focus ring of a TvTap. Without an action it is disabled and
// dimmed.
class TextButton : public TvTap {
    Q_OBJECT

public:
    explicit TextButton(QString label = {}, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setColour(const QColor& colour);
    QColor colour() const { return colour_; }
    void setBold(bool bold);
    void setIcon(std::optional<AppIcon> icon);
    std::optional<AppIcon> icon() const { return icon_; }
    void setAction(Callback action);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QFont labelFont() const;

    QString label_;
    QColor colour_;
    bool bold_ = false;
    std::optional<AppIcon> icon_;
    bool hovered_ = false;
};
