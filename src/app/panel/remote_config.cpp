#include "panel/remote_config.h"

#include "core/errors.h"
#include "core/json_readers.h"

namespace {

// Absent or null gives none; an object is read by the part; any other kind fails the document.
template <typename Part>
std::optional<Part> nested(const Json& map, const char* key)
{
    const Json* value = json::member(map, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_object())
        throw TypeError(QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key)));
    return Part::fromJson(*value);
}

QString textForm(const Json& element)
{
    if (element.is_null())
        return QStringLiteral("null");
    if (element.is_object() || element.is_array())
        return json::dump(element);
    return json::asString(element);
}

// Absent or null gives none; a list gives the text form of every element; any other kind fails.
std::optional<QStringList> texts(const Json& map, const char* key)
{
    const Json* value = json::member(map, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_array())
        throw TypeError(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    QStringList out;
    for (const Json& element : *value)
        out << textForm(element);
    return out;
}

Json textsJson(const QStringList& list)
{
    return json::fromStringList(list);
}

} // namespace

RemoteConfig RemoteConfig::fromJson(const Json& map)
{
    RemoteConfig c;
    c.configVersion_ = json::asInt(json::member(map, "config_version"), 1);
    c.domains_ = texts(map, "domains").value_or(QStringList());
    c.backupSubscription_ = json::asStringOrNull(json::member(map, "backup_subscription"));
    c.announcement_ = nested<Announcement>(map, "announcement");
    c.maintenance_ = nested<Maintenance>(map, "maintenance");
    c.update_ = nested<UpdateInfo>(map, "update");
    c.contact_ = nested<ContactInfo>(map, "contact");
    c.features_ = nested<FeatureFlags>(map, "features");
    c.recommendedNodes_ = texts(map, "recommended_nodes");
    c.routingRules_ = nested<RoutingRules>(map, "routing_rules");
    return c;
}

Json RemoteConfig::toJson() const
{
    Json j = Json::object();
    j["config_version"] = configVersion_;
    j["domains"] = textsJson(domains_);
    if (backupSubscription_)
        j["backup_subscription"] = backupSubscription_->toStdString();
    if (announcement_)
        j["announcement"] = announcement_->toJson();
    if (maintenance_)
        j["maintenance"] = maintenance_->toJson();
    if (update_)
        j["update"] = update_->toJson();
    if (contact_)
        j["contact"] = contact_->toJson();
    if (features_)
        j["features"] = features_->toJson();
    if (recommendedNodes_)
        j["recommended_nodes"] = textsJson(*recommendedNodes_);
    if (routingRules_)
        j["routing_rules"] = routingRules_->toJson();
    return j;
}
