#include "panel/feature_flags.h"

#include "core/json_readers.h"

FeatureFlags FeatureFlags::fromJson(const Json& map)
{
    FeatureFlags f;
    f.inviteEnabled_ = json::asBool(json::member(map, "invite_enabled"), true);
    f.purchaseEnabled_ = json::asBool(json::member(map, "purchase_enabled"), true);
    f.ssrEnabled_ = json::asBool(json::member(map, "ssr_enabled"), false);
    return f;
}

Json FeatureFlags::toJson() const
{
    return Json {
        {"invite_enabled", inviteEnabled_}, {"purchase_enabled", purchaseEnabled_}, {"ssr_enabled", ssrEnabled_}};
}
