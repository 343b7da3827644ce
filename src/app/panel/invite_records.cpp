#include "panel/invite_records.h"

#include "core/errors.h"
#include "panel/record_fields.h"

InviteCode InviteCode::fromJson(const Json& map)
{
    InviteCode r;
    r.code_ = fields::text(map, "code");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}

InviteStat InviteStat::fromList(const Json& list)
{
    InviteStat r;
    if (!list.is_array() || list.size() < 5)
        return r;
    r.registeredCount_ = json::asInt(list[0]);
    r.totalCommission_ = json::asNum(list[1]);
    r.pendingCommission_ = json::asNum(list[2]);
    r.commissionRate_ = json::asNum(list[3]);
    r.availableCommission_ = json::asNum(list[4]);
    return r;
}

InviteFetchData InviteFetchData::fromJson(const Json& map)
{
    InviteFetchData r;
    if (const Json* codes = json::arrayOrNull(map, "codes")) {
        for (const Json& element : *codes) {
            if (!element.is_object())
                throw TypeError(QStringLiteral("an element of \"codes\" is not an object"));
            r.codes_ << InviteCode::fromJson(element);
        }
    }
    if (const Json* stat = json::arrayOrNull(map, "stat"))
        r.stat_ = InviteStat::fromList(*stat);
    return r;
}

InviteDetail InviteDetail::fromJson(const Json& map)
{
    InviteDetail r;
    const std::optional<qint64> status = json::asIntOrNull(json::member(map, "commission_status"));
    r.commissionStatus_ = status.value_or(0);
    r.hasCommissionStatus_ = status.has_value();
    const Json* balance = json::member(map, "commission_balance");
    r.commissionBalance_ = json::asNum(balance && !balance->is_null() ? balance : json::member(map, "get_amount"));
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}
