#pragma once

#include "core/json.h"

#include <QString>

#include <optional>

// Support contacts of the remote configuration; "crisp_website_id" names the support chat.
class ContactInfo final {
public:
    static ContactInfo fromJson(const Json& map);
    Json toJson() const;

    const std::optional<QString>& telegram() const { return telegram_; }
    const std::optional<QString>& website() const { return website_; }
    const std::optional<QString>& email() const { return email_; }
    const std::optional<QString>& crispWebsiteId() const { return crispWebsiteId_; }

    bool operator==(const ContactInfo&) const = default;

private:
    std::optional<QString> telegram_;
    std::optional<QString> website_;
    std::optional<QString> email_;
    std::optional<QString> crispWebsiteId_;
};
