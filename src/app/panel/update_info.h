#pragma once

#include "core/json.h"
#include "panel/platform_update.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Update information of the remote configuration.
class UpdateInfo final {
public:
    // Throws TypeError when "latest" is neither an object nor null.
    static UpdateInfo fromJson(const Json& map);
    Json toJson() const;

    const std::optional<QString>& minVersion() const { return minVersion_; }
    // Platform name to update, in the document's order.
    const QList<std::pair<QString, PlatformUpdate>>& latest() const { return latest_; }
    const std::optional<QString>& changelog() const { return changelog_; }

    bool operator==(const UpdateInfo&) const = default;

private:
    std::optional<QString> minVersion_;
    QList<std::pair<QString, PlatformUpdate>> latest_;
    std::optional<QString> changelog_;
};
