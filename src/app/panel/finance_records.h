#pragma once

// The list entries of the finance centre: balance movements, paid orders, top-ups, withdrawals.
// Amounts in fen, times in Unix seconds (0 when missing).

#include "core/json.h"
#include "panel/panel_order.h"

#include <QString>

#include <optional>

// One balance movement.
class LedgerRecord final {
public:
    static LedgerRecord fromJson(const Json& map);

    const QString& type() const { return type_; }
    // The balance account; "commission" for the commission balance.
    const QString& account() const { return account_; }
    // Signed.
    qint64 amount() const { return amount_; }
    const std::optional<QString>& remark() const { return remark_; }
    qint64 created_at() const { return createdAt_; }

    // The movement's name for the user; a type without a name of its own reads as a balance change.
    QString label() const;

private:
    QString type_;
    QString account_;
    qint64 amount_ = 0;
    std::optional<QString> remark_;
    qint64 createdAt_ = 0;
};

// One paid order. Texts that the record supplies itself (the default plan name and kind, the
// labels of a panel order's period and kind) are translated when read, in the language of that
// moment.
class ConsumeRecord final {
public:
    static ConsumeRecord fromJson(const Json& map);
    // A paid order of the panel's own list (panels without the finance module).
    static ConsumeRecord fromOrder(const PanelOrder& order);

    QString planName() const;
    QString period() const;
    QString type() const;
    qint64 paidAmount() const { return paidAmount_; }
    // The part paid from the balance.
    qint64 balance_amount() const { return balanceAmount_; }
    qint64 created_at() const { return createdAt_; }

private:
    std::optional<QString> planName_;
    QString period_;
    // The period is a billing period key ("quarterly") shown by its label.
    bool periodIsKey_ = false;
    std::optional<QString> type_;
    // A panel order's kind (1 new, 2 renewal, 3 upgrade, 4 traffic reset), shown by its label.
    std::optional<qint64> orderType_;
    qint64 paidAmount_ = 0;
    qint64 balanceAmount_ = 0;
    qint64 createdAt_ = 0;
};

// The label of a billing period key, long ("quarter_price") or short ("quarterly"); any other key
// unchanged.
QString billingPeriodLabel(const QString& key);

// One USDT top-up. Status 0 waits for payment, 1 is credited, 2 expired.
class DepositOrder final {
public:
    static DepositOrder fromJson(const Json& map);

    const QString& trade_no() const { return tradeNo_; }
    qint64 amount() const { return amount_; }
    // The amount to pay in USDT, as a decimal text.
    const std::optional<QString>& usdt_amount() const { return usdtAmount_; }
    const std::optional<QString>& receive_address() const { return receiveAddress_; }
    const std::optional<QString>& payment_url() const { return paymentUrl_; }
    qint64 status() const { return status_; }
    qint64 expire_at() const { return expireAt_; }
    qint64 created_at() const { return createdAt_; }

private:
    QString tradeNo_;
    qint64 amount_ = 0;
    std::optional<QString> usdtAmount_;
    std::optional<QString> receiveAddress_;
    std::optional<QString> paymentUrl_;
    qint64 status_ = 0;
    qint64 expireAt_ = 0;
    qint64 createdAt_ = 0;
};

// One withdrawal request. Status 0 is under review, 1 paid out, 2 rejected.
class WithdrawRecord final {
public:
    static WithdrawRecord fromJson(const Json& map);

    qint64 amount() const { return amount_; }
    const QString& method() const { return method_; }
    const QString& account() const { return account_; }
    qint64 status() const { return status_; }
    const std::optional<QString>& remark() const { return remark_; }
    qint64 created_at() const { return createdAt_; }

private:
    qint64 amount_ = 0;
    QString method_;
    QString account_;
    qint64 status_ = 0;
    std::optional<QString> remark_;
    qint64 createdAt_ = 0;
};
