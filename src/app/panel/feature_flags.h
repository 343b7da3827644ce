#pragma once

#include "core/json.h"

// Feature switches of the remote configuration.
class FeatureFlags final {
public:
    static FeatureFlags fromJson(const Json& map);
    Json toJson() const;

    bool inviteEnabled() const { return inviteEnabled_; }
    bool purchaseEnabled() const { return purchaseEnabled_; }
    bool ssrEnabled() const { return ssrEnabled_; }

    bool operator==(const FeatureFlags&) const = default;

private:
    bool inviteEnabled_ = true;
    bool purchaseEnabled_ = true;
    bool ssrEnabled_ = false;
};
