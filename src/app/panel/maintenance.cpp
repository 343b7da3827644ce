#include "panel/maintenance.h"

#include "core/json_readers.h"

Maintenance Maintenance::fromJson(const Json& map)
{
    Maintenance m;
    m.enabled_ = json::asBool(json::member(map, "enabled"), false);
    m.message_ = json::asStringOrNull(json::member(map, "message"));
    return m;
}

Json Maintenance::toJson() const
{
    Json j = Json::object();
    j["enabled"] = enabled_;
    if (message_)
        j["message"] = message_->toStdString();
    return j;
}
