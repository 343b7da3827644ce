#pragma once

#include "core/json.h"
#include "panel/plan.h"

#include <QString>

#include <optional>

// One order of the panel's own order list. Amounts in fen, times in Unix seconds.
class PanelOrder final {
public:
    static PanelOrder fromJson(const Json& map);

    const QString& trade_no() const { return tradeNo_; }
    // 0 pending, 1 processing, 2 cancelled, 3 completed, 4 credited; none when missing.
    std::optional<qint64> status() const { return status_; }
    // Paid: status 1, 3 or 4.
    bool isPaid() const;
    // The billing period key ("month_price", "monthly", …); empty when missing.
    const QString& period() const { return period_; }
    // 1 new, 2 renewal, 3 upgrade, 4 traffic reset.
    qint64 type() const { return type_; }
    // The "name" of the order's plan; none when the order has no plan or the plan no name.
    const std::optional<QString>& planName() const { return planName_; }
    // "plan" is there but not an object; a reader that needs the plan fails on such an order.
    bool planMalformed() const { return planMalformed_; }
    // The order's plan as the list carries it; none when it carries none.
    const std::optional<Plan>& plan() const { return plan_; }
    qint64 totalAmount() const { return totalAmount_; }
    qint64 balance_amount() const { return balanceAmount_; }
    qint64 created_at() const { return createdAt_; }

private:
    QString tradeNo_;
    std::optional<qint64> status_;
    QString period_;
    qint64 type_ = 0;
    std::optional<QString> planName_;
    bool planMalformed_ = false;
    std::optional<Plan> plan_;
    qint64 totalAmount_ = 0;
    qint64 balanceAmount_ = 0;
    qint64 createdAt_ = 0;
};
