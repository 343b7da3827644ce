#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// The panel's common configuration for the signed-in user.
class CommConfig final {
public:
    static CommConfig fromJson(const Json& map);

    // "¥" unless the panel gives another.
    const QString& currencySymbol() const { return currencySymbol_; }
    bool isTelegram() const { return isTelegram_; }
    const std::optional<QString>& telegramDiscussLink() const { return telegramDiscussLink_; }

private:
    QString currencySymbol_;
    bool isTelegram_ = false;
    std::optional<QString> telegramDiscussLink_;
};
