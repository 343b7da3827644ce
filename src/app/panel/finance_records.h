#pragma once

// The list entries of the finance centre: balance movements, paid orders, top-ups, withdrawals.
// Amounts in fen, times in Unix seconds (0 when missing).

#include "core/json.h"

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

    // The movement's name for the user; a type without one is shown as it is.
    QString label() const;

private:
    QString type_;
    QString account_;
    qint64 amount_ = 0;
    std::optional<QString> remark_;
    qint64 createdAt_ = 0;
};

// One paid order.
class ConsumeRecord final {
public:
    // The default texts are translated in the language of the moment.
    static ConsumeRecord fromJson(const Json& map);

    const QString& planName() const { return planName_; }
    const QString& period() const { return period_; }
    const QString& type() const { return type_; }
    qint64 paidAmount() const { return paidAmount_; }
    // The part paid from the balance.
    qint64 balance_amount() const { return balanceAmount_; }
    qint64 created_at() const { return createdAt_; }

private:
    QString planName_;
    QString period_;
    QString type_;
    qint64 paidAmount_ = 0;
    qint64 balanceAmount_ = 0;
    qint64 createdAt_ = 0;
};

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
