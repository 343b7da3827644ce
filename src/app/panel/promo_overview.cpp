#include "panel/promo_overview.h"

#include "panel/record_fields.h"

PromoOverview PromoOverview::fromJson(const Json& map)
{
    PromoOverview o;
    const Json& counts = fields::object(map, "counts");
    o.l1Count_ = fields::integer(counts, "l1");
    o.l2Count_ = fields::integer(counts, "l2");
    o.l3Count_ = fields::integer(counts, "l3");
    o.totalEarned_ = fields::money(fields::object(map, "earned"), "total");
    o.pendingCommission_ = fields::money(map, "pending_commission");
    o.commissionBalance_ = fields::money(map, "commission_balance");

    const Json& rates = fields::object(map, "rates");
    const auto userRate = json::asNumOrNull(json::member(map, "user_rate"));
    o.rate_ = userRate ? *userRate : fields::number(rates, "total_rate", Number(10));
    o.distributionEnable_ = fields::flag(rates, "distribution_enable");
    if (const Json* split = json::arrayOrNull(rates, "split")) {
        for (const Json& element : *split)
            o.split_ << json::asNum(element);
    } else {
        o.split_ = {Number(100), Number(0), Number(0)};
    }
    o.firstTimeOnly_ = fields::flag(rates, "first_time_only", true);
    o.confirmDays_ = fields::integer(rates, "confirm_days", 3);
    return o;
}
