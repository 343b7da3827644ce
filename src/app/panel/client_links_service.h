#pragma once

#include "panel/client_links.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

// Fetches the panel's encrypted announcement and video links, checks them, and keeps the last
// good ones in memory and in the preferences ("client_links_announcement_url", and
// "client_links_video_url_lumeno" unless it is the built-in video page).
class ClientLinksService final {
public:
    static constexpr const char* videoKey = "client_links_video_url_lumeno";
    static constexpr const char* announcementKey = "client_links_announcement_url";

    ClientLinksService() = default;
    Q_DISABLE_COPY_MOVE(ClientLinksService)

    static ClientLinksService& instance();

    // True when the panel was reached and the links were renewed. Never fails.
    QCoro::Task<bool> refresh();
    // The links in memory, else the stored ones; the video link is never none.
    QCoro::Task<ClientLinks> cached();

    // The edition's video page when no other is known (a build setting, or the local origin's).
    static QString defaultVideoUrl();
    // The trimmed text when it is an http or https address with a host; else none.
    static std::optional<QString> valid(const std::optional<QString>& text);

private:
    std::optional<ClientLinks> links_;
    // A refresh may end after the root that owns this service went.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

// The panel's edition links: the video link decrypted (none when missing or not decryptable);
// none when the panel cannot be reached or sends no object.
QCoro::Task<std::optional<RemoteLinks>> fetchLumenoLinks();
// The same for the client announcement.
QCoro::Task<std::optional<RemoteLinks>> fetchRemoteAnnouncement();
// The announcement link in use; when none is known, after one refresh.
QCoro::Task<std::optional<QString>> resolveAnnouncementUrl();
