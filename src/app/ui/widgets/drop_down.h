#pragma once

#include <QComboBox>

// A drop-down in the decoration of the theme's input fields: filled with the deep colour, a 1 px
// outline border that turns gold with focus or while the list is open, corners of 14, a small
// label above the chosen entry, and an arrow at the end. The list opens below it on the surface
// colour. Entries are plain text.
class DropDown : public QComboBox {
    Q_OBJECT

public:
    explicit DropDown(QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return label_; }

    void showPopup() override;
    void hidePopup() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QString label_;
    bool open_ = false;
};
