#pragma once

#include "ui/theme/app_icons.h"

#include <QWidget>

#include <optional>

// A figure with its label: the label (12 px, muted, elided) after an optional icon, and under it
// the value in light gold (30 px when big, else 20) with its unit in 12 px muted text. The unit is
// "元" when none is given and nothing when it is empty. The value line never wraps: it shrinks to
// fit. Assistive technology reads it as a label of the three.
class FinStat final : public QWidget {
    Q_OBJECT

public:
    FinStat(QString label, QString value, std::optional<QString> unit = std::nullopt, bool big = false,
        std::optional<AppIcon> icon = std::nullopt, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setValue(const QString& value);
    void setUnit(std::optional<QString> unit);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QString unit() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateAccessibleName();
    QFont labelFont() const;
    QFont valueFont() const;
    QFont unitFont() const;

    QString label_;
    QString value_;
    std::optional<QString> unit_;
    bool big_;
    std::optional<AppIcon> icon_;
};
