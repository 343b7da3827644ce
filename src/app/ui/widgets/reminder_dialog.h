#pragma once

#include "panel/alert_service.h"
#include "panel/reminder.h"
#include "ui/widgets/dialog_frame.h"

#include <QCoroTask>
#include <QPointer>

class ActionButton;
class StyledLabel;

// The dialog of a traffic or expiry reminder, in the program's dialog frame: an icon and a title
// on one line, the message below, and one button that closes it.
class ReminderDialog final : public DialogFrame {
    Q_OBJECT

public:
    using Kind = Reminder::Kind;
    enum class Icon { errorOutline, warningTriangle, clock };

    ReminderDialog(Kind kind, qint64 value, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    Icon icon() const;
    QColor iconColor() const;
    QString message() const;
    ActionButton* closeButton() const { return button_; }

    // Opens the dialog over the window of `page` and completes when it is closed; it also closes,
    // and the wait ends, when `page` goes (a sign-out while it is open).
    static QCoro::Task<> showAndWait(Kind kind, qint64 value, QWidget* page);
    // What AlertService::checkAndShowAlert shows a reminder with: the dialog over `page` while the
    // page is shown (completing true when it is closed), else nothing (false).
    static AlertService::Presenter presenterOver(QPointer<QWidget> page);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    QString titleText() const;

    Kind kind_;
    qint64 value_;
    StyledLabel* message_ = nullptr;
    ActionButton* button_ = nullptr;
};
