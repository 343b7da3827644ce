#pragma once

#include "core/json.h"

#include <QList>
#include <QStringList>

// The finance overview: balances and the top-up and withdrawal rules. Amounts in fen.
class FinanceOverview final {
public:
    // TypeError when "deposit", "withdraw", "presets" or "methods" is of the wrong kind.
    static FinanceOverview fromJson(const Json& map);

    qint64 balance() const { return balance_; }
    qint64 commission_balance() const { return commissionBalance_; }
    // Held by pending withdrawals.
    qint64 withdraw_frozen() const { return withdrawFrozen_; }
    bool depositEnabled() const { return depositEnabled_; }
    qint64 depositMin() const { return depositMin_; }
    qint64 depositMax() const { return depositMax_; }
    // Suggested top-up amounts, all above 0, in the panel's order.
    const QList<qint64>& depositPresets() const { return depositPresets_; }
    bool withdrawEnabled() const { return withdrawEnabled_; }
    qint64 withdrawMin() const { return withdrawMin_; }
    const QStringList& withdrawMethods() const { return withdrawMethods_; }

private:
    qint64 balance_ = 0;
    qint64 commissionBalance_ = 0;
    qint64 withdrawFrozen_ = 0;
    bool depositEnabled_ = false;
    qint64 depositMin_ = 1000;
    qint64 depositMax_ = 500000;
    QList<qint64> depositPresets_;
    bool withdrawEnabled_ = false;
    qint64 withdrawMin_ = 10000;
    QStringList withdrawMethods_;
};
