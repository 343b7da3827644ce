#include "panel/update_info.h"

#include "core/errors.h"
#include "core/json_readers.h"

UpdateInfo UpdateInfo::fromJson(const Json& map)
{
    UpdateInfo u;
    u.minVersion_ = json::asStringOrNull(json::member(map, "min_version"));
    u.changelog_ = json::asStringOrNull(json::member(map, "changelog"));
    const Json* latest = json::member(map, "latest");
    if (latest && !latest->is_null()) {
        if (!latest->is_object())
            throw TypeError(QStringLiteral("\"latest\" is not an object"));
        for (const auto& [platform, entry] : latest->items()) {
            if (!entry.is_object())
                continue;
            u.latest_.append({json::fromStd(platform),
                PlatformUpdate(json::asString(json::member(entry, "version"), QStringLiteral("0.0.0")),
                    json::asStringOrNull(json::member(entry, "url")),
                    json::asBool(json::member(entry, "force"), false))});
        }
    }
    return u;
}

Json UpdateInfo::toJson() const
{
    Json j = Json::object();
    if (minVersion_)
        j["min_version"] = minVersion_->toStdString();
    Json latest = Json::object();
    for (const auto& [platform, update] : latest_)
        latest[platform.toStdString()] = update.toJson();
    j["latest"] = std::move(latest);
    if (changelog_)
        j["changelog"] = changelog_->toStdString();
    return j;
}
