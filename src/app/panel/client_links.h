#pragma once

#include <QString>

#include <optional>

// The web links in use: the announcement page and the edition's video page.
struct ClientLinks final {
    std::optional<QString> announcementUrl;
    std::optional<QString> videoUrl;
    friend bool operator==(const ClientLinks&, const ClientLinks&) = default;
};

// The decrypted links of one panel answer; each request fills only its own member.
struct RemoteLinks final {
    std::optional<QString> video;
    std::optional<QString> announcement;
    friend bool operator==(const RemoteLinks&, const RemoteLinks&) = default;
};
