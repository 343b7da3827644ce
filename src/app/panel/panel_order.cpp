#include "panel/panel_order.h"

#include "panel/record_fields.h"

PanelOrder PanelOrder::fromJson(const Json& map)
{
    PanelOrder order;
    order.tradeNo_ = fields::text(map, "trade_no");
    order.status_ = json::asIntOrNull(json::member(map, "status"));
    order.period_ = fields::text(map, "period");
    order.type_ = fields::integer(map, "type");
    if (const Json* plan = json::member(map, "plan"); plan && !plan->is_null()) {
        if (plan->is_object()) {
            order.planName_ = fields::optionalText(*plan, "name");
            order.plan_ = Plan::fromJson(*plan);
        } else
            order.planMalformed_ = true;
    }
    order.totalAmount_ = fields::money(map, "total_amount");
    order.balanceAmount_ = fields::money(map, "balance_amount");
    order.createdAt_ = fields::integer(map, "created_at");
    return order;
}

bool PanelOrder::isPaid() const
{
    return status_ && (*status_ == 1 || *status_ == 3 || *status_ == 4);
}
