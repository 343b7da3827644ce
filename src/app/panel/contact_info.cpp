#include "panel/contact_info.h"

#include "core/json_readers.h"

ContactInfo ContactInfo::fromJson(const Json& map)
{
    ContactInfo c;
    c.telegram_ = json::asStringOrNull(json::member(map, "telegram"));
    c.website_ = json::asStringOrNull(json::member(map, "website"));
    c.email_ = json::asStringOrNull(json::member(map, "email"));
    c.crispWebsiteId_ = json::asStringOrNull(json::member(map, "crisp_website_id"));
    return c;
}

Json ContactInfo::toJson() const
{
    Json j = Json::object();
    if (telegram_)
        j["telegram"] = telegram_->toStdString();
    if (website_)
        j["website"] = website_->toStdString();
    if (email_)
        j["email"] = email_->toStdString();
    if (crispWebsiteId_)
        j["crisp_website_id"] = crispWebsiteId_->toStdString();
    return j;
}
