#include "panel/routing_rules.h"

#include "core/json_readers.h"

RoutingRules RoutingRules::fromJson(const Json& map)
{
    RoutingRules r;
    r.version_ = json::asInt(json::member(map, "version"), 1);
    r.url_ = json::asString(json::member(map, "url"));
    return r;
}

Json RoutingRules::toJson() const
{
    return Json {{"version", version_}, {"url", url_.toStdString()}};
}
