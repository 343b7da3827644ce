#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// The newest version for one platform; built by UpdateInfo::fromJson.
class PlatformUpdate final {
public:
    PlatformUpdate() = default;
    PlatformUpdate(QString version, std::optional<QString> url, bool force);
    Json toJson() const;

    const QString& version() const { return version_; }
    const std::optional<QString>& url() const { return url_; }
    bool force() const { return force_; }

    bool operator==(const PlatformUpdate&) const = default;

private:
    QString version_ = QStringLiteral("0.0.0");
    std::optional<QString> url_;
    bool force_ = false;
};
