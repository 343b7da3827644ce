#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;

// A one-line input of the finance dialogs and the top-up panel: filled dark, rounded, its border
// gold while it has focus, an optional prefix ("¥ ") and a hint. As an amount field it keeps
// only the valid start of what is typed or pasted (7 digits, a point, 2 decimals).
class FinField final : public QWidget {
    Q_OBJECT

public:
    explicit FinField(QString hint, bool amount = false, QString prefix = {}, QWidget* parent = nullptr);

    QLineEdit* input() const { return input_; }
    QString text() const;
    // Replaces the text as the program does (not counted as typed).
    void setText(const QString& text);
    void setHint(const QString& hint);

    QSize sizeHint() const override;

signals:
    // A change typed or pasted by the person, after the amount rule.
    void edited(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* input_;
    QLabel* prefix_ = nullptr;
    bool amount_;
    // The program is replacing the text: not an edit.
    bool settingText_ = false;
};
