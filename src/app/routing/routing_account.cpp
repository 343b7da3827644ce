#include "routing/routing_account.h"

#include "routing/stored_json.h"

AccountAction RoutingAccount::decide(const std::optional<QString>& stored, const QString& server)
{
    if (!stored || stored->isEmpty())
        return AccountAction::adopt;
    return *stored == server ? AccountAction::merge : AccountAction::switchAccount;
}

RoutingSettings RoutingAccount::swapIn(const RoutingSettings& current, const std::optional<RoutingSettings>& restored)
{
    if (!restored)
        return current.copyWith({.entries = QList<CustomEntry>(),
            .blacklistEnabled = true,
            .whitelistEnabled = true,
            .blacklistSwitchUpdatedAt = 0,
            .whitelistSwitchUpdatedAt = 0});
    return current.copyWith({.entries = restored->entries(),
        .blacklistEnabled = restored->blacklistEnabled(),
        .whitelistEnabled = restored->whitelistEnabled(),
        .blacklistSwitchUpdatedAt = restored->blacklistSwitchUpdatedAt(),
        .whitelistSwitchUpdatedAt = restored->whitelistSwitchUpdatedAt()});
}

QString RoutingAccount::Stash::encode() const
{
    Json o = Json::object();
    o["settings"] = json::toStd(settings ? settings->encode() : RoutingSettings().encode());
    o["revision"] = revision;
    o["snapshot"] = snapshot ? Json(json::toStd(*snapshot)) : Json(nullptr);
    return json::dump(o);
}

RoutingAccount::Stash RoutingAccount::Stash::decode(const QString& text)
{
    const auto doc = json::parse(text);
    if (!doc || !doc->is_object())
        return {};
    Stash s;
    const Json* settings = json::member(*doc, "settings");
    const Json* revision = json::member(*doc, "revision");
    const Json* snapshot = json::member(*doc, "snapshot");
    if (settings && !settings->is_null()) {
        if (!settings->is_string())
            return {};
        s.settings = RoutingSettings::decode(json::fromStd(settings->get_ref<const std::string&>()));
    } else {
        s.settings = RoutingSettings();
    }
    if (revision && !revision->is_null()) {
        if (!revision->is_number())
            return {};
        s.revision = routing::stored::truncatedInt(*revision);
    }
    if (snapshot && !snapshot->is_null()) {
        if (!snapshot->is_string())
            return {};
        s.snapshot = json::fromStd(snapshot->get_ref<const std::string&>());
    }
    return s;
}
