#pragma once

#include "core/json.h"

#include <QString>

// The remote configuration's reference to routing rules (kept and written back; nothing acts on it).
class RoutingRules final {
public:
    static RoutingRules fromJson(const Json& map);
    Json toJson() const;

    qint64 version() const { return version_; }
    const QString& url() const { return url_; }

    bool operator==(const RoutingRules&) const = default;

private:
    qint64 version_ = 1;
    QString url_;
};
