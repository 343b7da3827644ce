#pragma once

#include "panel/alert_service.h"
#include "panel/reminder.h"

#include <QCoroTask>
#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

// The modal dialog of a traffic or expiry reminder: an icon and a title on one line, the message
// below, and one button that closes it.
class ReminderDialog final : public QDialog {
    Q_OBJECT

public:
    using Kind = Reminder::Kind;
    enum class Icon { errorOutline, warningTriangle, clock };

    ReminderDialog(Kind kind, qint64 value, QWidget* parent);

    Kind kind() const { return kind_; }
    Icon icon() const;
    QColor iconColor() const;
    QString title() const;
    QString message() const;
    QPushButton* closeButton() const { return button_; }

    // Shows the dialog window-modal over `parent` and completes when it is closed (also when it
    // is destroyed with its parent). The dialog is deleted afterwards.
    static QCoro::Task<> showAndWait(Kind kind, qint64 value, QWidget* parent);
    // What AlertService::checkAndShowAlert shows a reminder with: the dialog over `page` while the
    // page is shown (completing true when it is closed), else nothing (false).
    static AlertService::Presenter presenterOver(QPointer<QWidget> page);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    Kind kind_;
    qint64 value_;
    QWidget* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* button_ = nullptr;
};
