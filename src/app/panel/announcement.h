#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// An announcement of the remote configuration.
class Announcement final {
public:
    static Announcement fromJson(const Json& map);
    Json toJson() const;

    bool enabled() const { return enabled_; }
    const std::optional<QString>& title() const { return title_; }
    const std::optional<QString>& content() const { return content_; }
    const QString& type() const { return type_; }

    bool operator==(const Announcement&) const = default;

private:
    bool enabled_ = false;
    std::optional<QString> title_;
    std::optional<QString> content_;
    QString type_ = QStringLiteral("info");
};
