#pragma once

#include "core/json.h"
#include "core/json_readers.h"

#include <QList>

// The promotion overview: invited users per referral level, commission and its rules. Amounts in fen.
class PromoOverview final {
public:
    // TypeError when "counts", "earned", "rates" or "split" is of the wrong kind.
    static PromoOverview fromJson(const Json& map);

    qint64 l1Count() const { return l1Count_; }
    qint64 l2Count() const { return l2Count_; }
    qint64 l3Count() const { return l3Count_; }
    qint64 totalEarned() const { return totalEarned_; }
    // Not yet confirmed.
    qint64 pending_commission() const { return pendingCommission_; }
    // Can be withdrawn or transferred.
    qint64 commission_balance() const { return commissionBalance_; }
    // The user's commission rate in percent.
    Number rate() const { return rate_; }
    bool distribution_enable() const { return distributionEnable_; }
    // The share of each referral level in percent.
    const QList<Number>& split() const { return split_; }
    bool first_time_only() const { return firstTimeOnly_; }
    qint64 confirmDays() const { return confirmDays_; }

private:
    qint64 l1Count_ = 0;
    qint64 l2Count_ = 0;
    qint64 l3Count_ = 0;
    qint64 totalEarned_ = 0;
    qint64 pendingCommission_ = 0;
    qint64 commissionBalance_ = 0;
    Number rate_ = Number(10);
    bool distributionEnable_ = false;
    QList<Number> split_;
    bool firstTimeOnly_ = true;
    qint64 confirmDays_ = 3;
};
