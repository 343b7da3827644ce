#pragma once

#include "core/json.h"

// Feature switches of the remote configuration.
class FeatureFlags final {
public:
    static FeatureFlags fromJson(const Json& map);
    Json toJson() const;

    bool invite_enabled() const { return invite_enabled_; }
    bool purchase_enabled() const { return purchase_enabled_; }
    bool ssr_enabled() const { return ssr_enabled_; }

    bool operator==(const FeatureFlags&) const = default;

private:
    bool invite_enabled_ = true;
    bool purchase_enabled_ = true;
    bool ssr_enabled_ = false;
};
