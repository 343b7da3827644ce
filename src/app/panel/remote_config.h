#pragma once

#include "core/json.h"
#include "panel/announcement.h"
#include "panel/contact_info.h"
#include "panel/feature_flags.h"
#include "panel/maintenance.h"
#include "panel/routing_rules.h"
#include "panel/update_info.h"

#include <QString>
#include <QStringList>

#include <optional>

// The remote configuration document: candidate panel domains, feature flags, contacts and more.
// "domains" and the contact's "crisp_website_id" are acted on; the rest is kept and written back.
class RemoteConfig final {
public:
    // Throws TypeError when a nested part or a list has a kind it does not accept.
    static RemoteConfig fromJson(const Json& map);
    // Fixed key order; parts that are none are left out.
    Json toJson() const;

    qint64 configVersion() const { return configVersion_; }
    const QStringList& domains() const { return domains_; }
    const std::optional<QString>& backupSubscription() const { return backupSubscription_; }
    const std::optional<Announcement>& announcement() const { return announcement_; }
    const std::optional<Maintenance>& maintenance() const { return maintenance_; }
    const std::optional<UpdateInfo>& update() const { return update_; }
    const std::optional<ContactInfo>& contact() const { return contact_; }
    const std::optional<FeatureFlags>& features() const { return features_; }
    const std::optional<QStringList>& recommendedNodes() const { return recommendedNodes_; }
    const std::optional<RoutingRules>& routingRules() const { return routingRules_; }

    bool operator==(const RemoteConfig&) const = default;

private:
    qint64 configVersion_ = 1;
    QStringList domains_;
    std::optional<QString> backupSubscription_;
    std::optional<Announcement> announcement_;
    std::optional<Maintenance> maintenance_;
    std::optional<UpdateInfo> update_;
    std::optional<ContactInfo> contact_;
    std::optional<FeatureFlags> features_;
    std::optional<QStringList> recommendedNodes_;
    std::optional<RoutingRules> routingRules_;
};
