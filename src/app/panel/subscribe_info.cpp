#include "panel/subscribe_info.h"

#include "panel/record_fields.h"

SubscribeInfo SubscribeInfo::fromJson(const Json& map)
{
    SubscribeInfo info;
    if (const Json* url = json::member(map, "subscribe_url"))
        info.subscribeUrl_ = url->is_string() ? json::asString(*url) : QString::fromStdString(url->dump());
    info.uploaded_ = fields::integer(map, "u");
    info.downloaded_ = fields::integer(map, "d");
    info.transferEnable_ = json::asIntOrNull(json::member(map, "transfer_enable"));
    info.expiredAt_ = json::asIntOrNull(json::member(map, "expired_at"));
    // The plan of a user without one is missing; another kind than an object counts as none too,
    // since the two panels write the embedded plan differently.
    const Json* plan = json::member(map, "plan");
    if (plan && plan->is_object()) {
        info.hasPlan_ = true;
        info.planName_ = fields::optionalText(*plan, "name");
    }
    info.resetDay_ = fields::optionalText(map, "reset_day");
    return info;
}
