#include "panel/platform_update.h"

PlatformUpdate::PlatformUpdate(QString version, std::optional<QString> url, bool force)
    : version_(std::move(version))
    , url_(std::move(url))
    , force_(force)
{
}

Json PlatformUpdate::toJson() const
{
    Json j = Json::object();
    j["version"] = version_.toStdString();
    if (url_)
        j["url"] = url_->toStdString();
    j["force"] = force_;
    return j;
}
