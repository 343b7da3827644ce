#pragma once

#include "panel/finance_api.h"
#include "panel/finance_records.h"
#include "ui/widgets/dialog_frame.h"

#include <QCoroTask>

#include <chrono>

class DepositController;
class IconButton;
class QLabel;
class TvTap;

// The payment dialog of a USDT top-up: amount, USDT to pay, network, the whole receiving address
// with a copy button, the trade number and the countdown; it checks the order every 6 s and
// closes with true once the panel credits it, or with false when the person pays later. The
// payment page opens after the first frame and from its button, both only before expiry.
class DepositDialog final : public DialogFrame {
    Q_OBJECT

public:
    explicit DepositDialog(DepositOrder order, FinanceApi api = FinanceApi(),
        std::chrono::milliseconds pollInterval = std::chrono::seconds(6), QWidget* parent = nullptr);
    ~DepositDialog() override;

    DepositController* controller() const { return controller_; }
    // Controls by element key: "deposit-copy", "deposit-later", "deposit-paid", "deposit-open".
    QString statusText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    QCoro::Task<> openPage();
    QLabel* addRow(const QString& label, QWidget* value, QWidget* trailing = nullptr);
    QLabel* value(bool strong = false, bool mono = false);

    DepositController* controller_;
    QWidget* rows_;
    QLabel* amount_;
    QLabel* usdt_;
    QLabel* address_;
    IconButton* copy_;
    QLabel* tradeNo_;
    QLabel* status_;
    TvTap* open_;
    bool opened_ = false;
};
