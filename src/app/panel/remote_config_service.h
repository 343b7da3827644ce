#pragma once

#include "panel/remote_config.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// Chooses the active panel origin once per process (the stored one, else the first domain of the
// remote configuration that answers, else the built-in default) and fetches, holds and caches the
// remote configuration document. A plain-http origin is used only for a loopback host; any other,
// stored or from a document, is passed over as if it did not answer.
class RemoteConfigService final {
public:
    static constexpr const char* activeDomainKey = "remote_config_active_domain_v2";
    static constexpr const char* cacheKey = "remote_config_cache";
    static constexpr const char* versionKey = "remote_config_version";
    static constexpr const char* lastFetchKey = "remote_config_last_fetch";

    struct Limits {
        std::chrono::milliseconds domainTest {5000};
        std::chrono::milliseconds fetch {10000};
    };

    // `endpoints`: the built-in endpoint list (the built-in origin and any document URLs).
    explicit RemoteConfigService(QStringList endpoints);
    RemoteConfigService(QStringList endpoints, Limits limits);
    Q_DISABLE_COPY_MOVE(RemoteConfigService)

    // The process-wide service over the built-in endpoint list.
    static RemoteConfigService& instance();
    // The built-in endpoint list: the built-in origin, then the configured document URLs.
    static QStringList builtInEndpoints();

    // The active panel origin as a URL text; never empty.
    QCoro::Task<QString> getActiveDomain();
    QCoro::Task<std::optional<RemoteConfig>> fetchConfig();
    QCoro::Task<std::optional<QString>> getCrispWebsiteId();

    // The document URLs and the default origin derived from the endpoint list.
    const QStringList& configUrls() const { return ossUrls_; }
    const QString& defaultDomain() const { return defaultDomain_; }

    // Whether an origin may carry sign-in data: https, or plain http to a loopback host.
    static bool isAllowedOrigin(const QString& origin);

private:
    QCoro::Task<bool> testDomain(QString domain);
    void setActiveDomain(const QString& domain);
    QCoro::Task<std::optional<RemoteConfig>> fetchFromUrl(QString url);
    void saveConfigCache(const RemoteConfig& config);
    std::optional<RemoteConfig> loadConfigCache();

    QStringList ossUrls_;
    QString defaultDomain_;
    Limits limits_;
    std::optional<QString> activeDomain_;
    std::optional<RemoteConfig> config_;
};
