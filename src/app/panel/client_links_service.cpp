#include "panel/client_links_service.h"

#include "core/service_slot.h"

#include "core/build_settings.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/service_endpoints.h"
#include "panel/link_cipher.h"
#include "panel/v2board_api.h"
#include "platform/preferences.h"

#include <QUrl>

#include <functional>

namespace {
// Stands in the panel fetch's result when the video request gave nothing: keep the known link.
const QString keepCached = QStringLiteral("keep://cached");

// One panel request for an encrypted link; none when it fails or its answer holds no link object.
QCoro::Task<std::optional<RemoteLinks>> fetchLink(
    std::function<QCoro::Task<std::optional<RemoteLinks>>(const V2BoardApi&)> call)
{
    try {
        const V2BoardApi api;
        co_return co_await call(api);
    } catch (...) {
        co_return std::nullopt;
    }
}

QString prefKey(const char* key)
{
    return QString::fromLatin1(key);
}

// The announcement request first; without it the video request is not sent.
QCoro::Task<std::optional<ClientLinks>> fetchFromPanel()
{
    const auto announcement = co_await fetchRemoteAnnouncement();
    if (!announcement)
        co_return std::nullopt;
    const auto video = co_await fetchLumenoLinks();
    if (video)
        co_return ClientLinks {announcement->announcement, video->video};
    co_return ClientLinks {announcement->announcement, keepCached};
}
} // namespace

ClientLinksService& ClientLinksService::instance()
{
    return ServiceSlot<ClientLinksService>::get("ClientLinksService");
}

QString ClientLinksService::defaultVideoUrl()
{
    return ServiceEndpoints::defaultVideoPage();
}

std::optional<QString> ClientLinksService::valid(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    const QUrl url(trimmed);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"https" && scheme != u"http") || url.host().isEmpty())
        return std::nullopt;
    return trimmed;
}

QCoro::Task<bool> ClientLinksService::refresh()
{
    const std::weak_ptr<const bool> alive = alive_;
    const std::optional<ClientLinks> remote = co_await fetchFromPanel();
    if (!remote || alive.expired())
        co_return false;
    try {
        const ClientLinks known = co_await cached();

        std::optional<QString> announcement = valid(remote->announcementUrl);
        if (!announcement)
            announcement = known.announcementUrl;
        std::optional<QString> video;
        if (remote->videoUrl == keepCached)
            video = known.videoUrl;
        else
            video = valid(remote->videoUrl).value_or(defaultVideoUrl());

        Preferences& prefs = Preferences::instance();
        if (video && *video != defaultVideoUrl())
            prefs.setString(prefKey(videoKey), *video);
        else
            prefs.remove(prefKey(videoKey));
        if (announcement)
            prefs.setString(prefKey(announcementKey), *announcement);

        links_ = ClientLinks {announcement, video};
        co_return true;
    } catch (...) {
        applog::line(u"[ClientLinks]", QStringLiteral("refresh failed: ") + failureLogText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<ClientLinks> ClientLinksService::cached()
{
    if (links_)
        co_return *links_;
    const Preferences& prefs = Preferences::instance();
    ClientLinks links;
    links.videoUrl = valid(prefs.getString(prefKey(videoKey))).value_or(defaultVideoUrl());
    links.announcementUrl = valid(prefs.getString(prefKey(announcementKey)));
    links_ = links;
    co_return links;
}

QCoro::Task<std::optional<RemoteLinks>> fetchLumenoLinks()
{
    return fetchLink([](const V2BoardApi& api) { return api.getLumenoLinks(); });
}

QCoro::Task<std::optional<RemoteLinks>> fetchRemoteAnnouncement()
{
    return fetchLink([](const V2BoardApi& api) { return api.getClientAnnouncement(); });
}

QCoro::Task<std::optional<QString>> resolveAnnouncementUrl()
{
    ClientLinksService& service = ClientLinksService::instance();
    const ClientLinks links = co_await service.cached();
    if (links.announcementUrl)
        co_return links.announcementUrl;
    // Nothing new was kept (or the service went meanwhile).
    const bool refreshed = co_await service.refresh();
    if (!refreshed)
        co_return std::nullopt;
    const ClientLinks after = co_await service.cached();
    co_return after.announcementUrl;
}
