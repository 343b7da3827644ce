#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// A maintenance notice of the remote configuration.
class Maintenance final {
public:
    static Maintenance fromJson(const Json& map);
    Json toJson() const;

    bool enabled() const { return enabled_; }
    const std::optional<QString>& message() const { return message_; }

    bool operator==(const Maintenance&) const = default;

private:
    bool enabled_ = false;
    std::optional<QString> message_;
};
