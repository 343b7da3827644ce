#include "panel/promo_records.h"

#include "panel/record_fields.h"

PromoRecord PromoRecord::fromJson(const Json& map)
{
    PromoRecord r;
    r.level_ = fields::integer(map, "level", 1);
    r.from_ = fields::text(map, "from");
    r.orderAmount_ = fields::money(map, "order_amount");
    r.amount_ = fields::money(map, "amount");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}

Invitee Invitee::fromJson(const Json& map)
{
    Invitee r;
    r.email_ = fields::text(map, "email");
    r.createdAt_ = fields::integer(map, "created_at");
    r.hasPaid_ = fields::flag(map, "has_paid");
    return r;
}
