#include "panel/announcement.h"

#include "core/json_readers.h"

Announcement Announcement::fromJson(const Json& map)
{
    Announcement a;
    a.enabled_ = json::asBool(json::member(map, "enabled"), false);
    a.title_ = json::asStringOrNull(json::member(map, "title"));
    a.content_ = json::asStringOrNull(json::member(map, "content"));
    a.type_ = json::asString(json::member(map, "type"), QStringLiteral("info"));
    return a;
}

Json Announcement::toJson() const
{
    Json j = Json::object();
    j["enabled"] = enabled_;
    if (title_)
        j["title"] = title_->toStdString();
    if (content_)
        j["content"] = content_->toStdString();
    j["type"] = type_.toStdString();
    return j;
}
