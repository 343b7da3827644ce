#pragma once

#include "ui/theme/app_icons.h"

#include <QWidget>

#include <optional>

class QLineEdit;

// A text input in the theme's decoration: filled with the deep colour, a 1 px outline border that
// turns gold with focus, corners of 14, and a label that sits in the field while it is empty and
// floats above the text once the field has content or focus. The input keeps its focus while the
// screen around it updates; the field hands focus to it (Tab stops at the input).
class TvField : public QWidget {
    Q_OBJECT

public:
    explicit TvField(QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }

    void setLabel(const QString& label);
    QString label() const { return label_; }
    void setLeadingIcon(std::optional<AppIcon> icon);
    // A trailing control inside the field (a show-password toggle, a send-code button).
    void setTrailing(QWidget* widget);

    // The label floats above the text.
    bool labelFloats() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();

    QLineEdit* input_;
    QWidget* trailing_ = nullptr;
    QString label_;
    std::optional<AppIcon> icon_;
};
