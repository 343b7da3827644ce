#include "panel/feature_flags.h"

#include "core/json_readers.h"

FeatureFlags FeatureFlags::fromJson(const Json& map)
{
    FeatureFlags f;
    f.invite_enabled_ = json::asBool(json::member(map, "invite_enabled"), true);
    f.purchase_enabled_ = json::asBool(json::member(map, "purchase_enabled"), true);
    f.ssr_enabled_ = json::asBool(json::member(map, "ssr_enabled"), false);
    return f;
}

Json FeatureFlags::toJson() const
{
    return Json {
        {"invite_enabled", invite_enabled_}, {"purchase_enabled", purchase_enabled_}, {"ssr_enabled", ssr_enabled_}};
}
