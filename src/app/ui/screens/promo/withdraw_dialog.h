#pragma once

#include "ui/widgets/dialog_frame.h"

#include <QStringList>

#include <functional>
#include <optional>

class ActionButton;
class FinField;
class QLabel;

// What a person asks to be paid out.
struct WithdrawRequest {
    QString account;
    QString amount;
    QString method;
};

// The withdrawal form: the withdrawable commission and the minimum, the payout method (chips when
// there are two or more), the amount in yuan and the account or address. "提交" closes it with
// the request only when the check finds nothing wrong; else the problem shows in the dialog and
// what was typed stays. Element keys: "withdraw-method-<i>", "withdraw-amount", "withdraw-account",
// "withdraw-cancel", "withdraw-submit".
class WithdrawDialog final : public DialogFrame {
    Q_OBJECT

public:
    using Check
        = std::function<std::optional<QString>(const QString& amount, const QString& account, const QString& method)>;

    WithdrawDialog(qint64 withdrawable, qint64 minimum, QStringList methods, Check check, QWidget* parent = nullptr);

    static constexpr int contentWidth = 380;

    QString method() const { return methods_.value(method_); }
    void chooseMethod(int index);
    FinField* amountField() const { return amount_; }
    FinField* accountField() const { return account_; }

private:
    void submit();
    void refresh();

    QStringList methods_;
    int method_ = 0;
    Check check_;
    QList<ActionButton*> chips_;
    FinField* amount_;
    FinField* account_;
};
