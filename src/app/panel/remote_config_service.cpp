#include "panel/remote_config_service.h"

#include "core/service_slot.h"

#include "core/build_settings.h"
#include "core/clock.h"
#include "core/service_endpoints.h"
#include "panel/config_encryption.h"
#include "panel/http_attempt.h"
#include "panel/user_agent_utils.h"
#include "platform/preferences.h"

#include <QHostAddress>
#include <QStringDecoder>
#include <QUrl>

#include <memory>

namespace {

constexpr qint64 kReuseMs = 6LL * 60 * 60 * 1000;

bool isLoopbackHost(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

HttpHeaders plainHeaders()
{
    return {{"User-Agent", UserAgentUtils::userAgent().toUtf8()}, {"Accept", "*/*"}};
}

} // namespace

RemoteConfigService::RemoteConfigService(QStringList endpoints)
    : RemoteConfigService(std::move(endpoints), Limits())
{
}

RemoteConfigService::RemoteConfigService(QStringList endpoints, Limits limits)
    : limits_(limits)
{
    for (const QString& entry : endpoints) {
        const QUrl url(entry, QUrl::StrictMode);
        const QString path = url.isValid() ? url.path() : QString();
        if (path.endsWith(QLatin1String(".json")))
            ossUrls_ << entry;
    }
    for (const QString& entry : endpoints) {
        const QUrl url(entry, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && !url.host().isEmpty()
            && (url.path().isEmpty() || url.path() == u"/")) {
            defaultDomain_
                = url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
                      .toString();
            break;
        }
    }
    if (defaultDomain_.isEmpty() && !endpoints.isEmpty())
        defaultDomain_ = endpoints.first();
}

QStringList RemoteConfigService::builtInEndpoints()
{
    return QStringList {ServiceEndpoints::panelOrigin()} + ServiceEndpoints::remoteConfigUrls();
}

RemoteConfigService& RemoteConfigService::instance()
{
    return ServiceSlot<RemoteConfigService>::get("RemoteConfigService");
}

bool RemoteConfigService::isAllowedOrigin(const QString& origin)
{
    const QUrl url(origin);
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https")
        return true;
    return scheme == u"http" && isLoopbackHost(url.host());
}

QCoro::Task<QString> RemoteConfigService::getActiveDomain()
{
    if (activeDomain_ && !activeDomain_->isEmpty())
        co_return QString(*activeDomain_);

    // Under a local origin only loopback domains count, and the stored choice (which may be the
    // real service's) is neither read nor replaced.
    const bool localOnly = ServiceEndpoints::localOrigin().has_value();
    const std::optional<QString> stored
        = localOnly ? std::nullopt : Preferences::instance().getString(QString::fromLatin1(activeDomainKey));
    if (stored && !stored->isEmpty() && isAllowedOrigin(*stored)) {
        activeDomain_ = *stored;
        co_return *stored;
    }

    const std::optional<RemoteConfig> config = co_await fetchConfig();
    if (config) {
        for (const QString& domain : config->domains()) {
            if (!isAllowedOrigin(domain) || (localOnly && !ServiceEndpoints::loopbackOrigin(domain)))
                continue;
            auto testing = testDomain(domain);
            if (co_await std::move(testing)) {
                setActiveDomain(domain);
                co_return QString(domain);
            }
        }
    }
    activeDomain_ = defaultDomain_;
    co_return QString(defaultDomain_);
}

QCoro::Task<bool> RemoteConfigService::testDomain(QString domain)
{
    QUrl url(domain, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        co_return false;
    url.setPath(QStringLiteral("/"));
    HttpAttemptOptions options;
    options.url = url;
    options.headers = plainHeaders();
    options.limit = limits_.domainTest;
    // The status of the origin itself decides; a redirect answer is not followed.
    options.redirects = QNetworkRequest::ManualRedirectPolicy;
    try {
        const HttpResponse response = co_await httpAttempt(std::move(options));
        co_return response.status < 500;
    } catch (...) {
        co_return false;
    }
}

void RemoteConfigService::setActiveDomain(const QString& domain)
{
    activeDomain_ = domain;
    if (!ServiceEndpoints::localOrigin())
        Preferences::instance().setString(QString::fromLatin1(activeDomainKey), domain);
}

QCoro::Task<std::optional<RemoteConfig>> RemoteConfigService::fetchConfig()
{
    if (config_) {
        const qint64 lastFetch = Preferences::instance().getInt(QString::fromLatin1(lastFetchKey)).value_or(0);
        if (Clock::msSinceEpoch() - lastFetch < kReuseMs)
            co_return std::optional<RemoteConfig>(config_);
    }
    for (const QString& url : ossUrls_) {
        std::optional<RemoteConfig> fetched = co_await fetchFromUrl(url);
        if (fetched) {
            saveConfigCache(*fetched);
            config_ = fetched;
            co_return fetched;
        }
    }
    co_return loadConfigCache();
}

QCoro::Task<std::optional<RemoteConfig>> RemoteConfigService::fetchFromUrl(QString url)
{
    HttpAttemptOptions options;
    options.url = QUrl(url, QUrl::StrictMode);
    if (!options.url.isValid())
        co_return std::nullopt;
    options.headers = plainHeaders();
    options.limit = limits_.fetch;
    options.redirects = QNetworkRequest::NoLessSafeRedirectPolicy;
    try {
        const HttpResponse response = co_await httpAttempt(std::move(options));
        if (response.status != 200)
            co_return std::nullopt;
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString body = utf8.decode(response.body);
        if (utf8.hasError())
            co_return std::nullopt;
        const auto document = json::parse(ConfigEncryption::smartDecrypt(body));
        if (!document || !document->is_object())
            co_return std::nullopt;
        co_return RemoteConfig::fromJson(*document);
    } catch (...) {
        co_return std::nullopt;
    }
}

void RemoteConfigService::saveConfigCache(const RemoteConfig& config)
{
    Preferences& prefs = Preferences::instance();
    prefs.setString(QString::fromLatin1(cacheKey), json::dump(config.toJson()));
    prefs.setInt(QString::fromLatin1(versionKey), config.configVersion());
    prefs.setInt(QString::fromLatin1(lastFetchKey), Clock::msSinceEpoch());
}

std::optional<RemoteConfig> RemoteConfigService::loadConfigCache()
{
    const std::optional<QString> text = Preferences::instance().getString(QString::fromLatin1(cacheKey));
    if (!text || text->isEmpty())
        return std::nullopt;
    try {
        const auto document = json::parse(*text);
        if (!document || !document->is_object())
            return std::nullopt;
        config_ = RemoteConfig::fromJson(*document);
        return config_;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> RemoteConfigService::getCrispWebsiteId()
{
    const std::optional<RemoteConfig> config = co_await fetchConfig();
    if (!config || !config->contact())
        co_return std::nullopt;
    co_return config->contact()->crispWebsiteId();
}
