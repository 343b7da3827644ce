#include "engine/subscription_service.h"

#include "core/async.h"
#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "engine/clash_yaml.h"
#include "engine/connection_log.h"
#include "engine/link_text.h"
#include "l10n/tr.h"
#include "panel/http_attempt.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/preferences.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStringDecoder>
#include <QStringMatcher>
#include <QtConcurrent>

#include <algorithm>
#include <vector>

namespace {
constexpr QStringView tag = u"[SubscriptionService]";

constexpr QStringView linkSchemes[] = {u"vmess://", u"vless://", u"trojan://", u"ss://", u"hy2://", u"hysteria2://",
    u"tuic://", u"wg://", u"wireguard://"};

bool isShareLink(const QString& text)
{
    for (QStringView scheme : linkSchemes)
        if (text.startsWith(scheme))
            return true;
    return false;
}

ServerNodeList withoutInfoNodes(const ServerNodeList& nodes)
{
    // Side by side, as the list was read; the order stays.
    return QtConcurrent::blockingFiltered(
        nodes, [](const ServerNodePtr& node) { return !SubscriptionService::isInfoNode(*node); });
}

// Failure texts reach the console and the screen: they never carry the subscription token.
QString safeText(std::exception_ptr failure)
{
    return connectionlog::redact(failureLogText(failure));
}

PlainException redirectFailure()
{
    return PlainException(l10n::tr(u"订阅链接重定向异常"));
}

FormatError unreadableSubscription(const QString& detail);

// The cache file's list, parsed once and shared by every service of the process (the shell, the
// node picker, the speed test): a 10,000-node subscription takes tens of milliseconds to parse.
// It stands for the file as it was when parsed and is dropped when the file is saved, removed or
// changed by anything else.
struct ParsedCache {
    QString path;
    qint64 size = -1;
    QDateTime modified;
    ServerNodeList nodes;

    bool matches(const QFileInfo& file) const
    {
        return !path.isEmpty() && path == file.absoluteFilePath() && size == file.size()
            && modified == file.lastModified();
    }
};

QMutex parsedMutex;
ParsedCache parsedCache;

void keepParsed(const QString& path, ServerNodeList nodes)
{
    const QFileInfo file(path);
    const QMutexLocker lock(&parsedMutex);
    parsedCache = {};
    if (!file.exists())
        return;
    parsedCache = {file.absoluteFilePath(), file.size(), file.lastModified(), std::move(nodes)};
}

void dropParsed()
{
    const QMutexLocker lock(&parsedMutex);
    parsedCache = {};
}
} // namespace

SubscriptionService::SubscriptionService(V2BoardApi api, Options options)
    : api(std::move(api))
    , options_(std::move(options))
{
}

// ---- parsing ----

bool SubscriptionService::isInfoNode(const ServerNode& node)
{
    // Each word's search table is made once: every node of a list of thousands is asked.
    static const std::vector<QStringMatcher> words = [] {
        std::vector<QStringMatcher> matchers;
        for (const char16_t* word : {u"剩余流量", u"套餐到期", u"期至", u"重置", u"官网", u"traffic", u"expire",
                 u"reset", u"website", u"距离下次", u"防止失联"})
            matchers.emplace_back(QString::fromUtf16(word));
        return matchers;
    }();
    const QString name = node.name().toLower();
    return std::any_of(words.begin(), words.end(), [&](const QStringMatcher& word) { return word.indexIn(name) >= 0; });
}

ServerNodeList SubscriptionService::parseClashYaml(const QString& text)
{
    return ClashYaml::parse(text);
}

ServerNodeList SubscriptionService::parseNodes(const QString& text)
{
    const QStringView trimmed = linktext::trimmedView(text);
    if (trimmed.isEmpty())
        return {};
    // A base64 body has no colon; the searches for YAML keys over megabytes of it are skipped.
    const bool mayBeYaml
        = trimmed.startsWith(u'#') || (text.contains(u':') && (text.contains(u"proxies:") || text.contains(u"port:")));
    if (mayBeYaml) {
        ServerNodeList nodes;
        try {
            nodes = parseClashYaml(text);
        } catch (const ClashYaml::PastLimits& e) {
            throw unreadableSubscription(QString::fromLatin1(e.what()));
        }
        if (!nodes.isEmpty())
            return withoutInfoNodes(std::move(nodes));
    }
    return withoutInfoNodes(ServerNode::parseFromContent(text));
}

// ---- download ----

QUrl SubscriptionService::redirectTarget(const QUrl& current, const QByteArray& location)
{
    if (location.trimmed().isEmpty())
        throw redirectFailure();
    const QUrl next = current.resolved(QUrl::fromEncoded(location.trimmed()));
    const QString scheme = next.scheme().toLower();
    // Over plain http anyone on the way could put their own nodes into the list.
    if (!next.isValid() || (scheme != u"https" && scheme != u"http")
        || (current.scheme().toLower() == u"https" && scheme != u"https"))
        throw redirectFailure();
    return next;
}

namespace {
// The detail goes to the log; the screens get a user text.
FormatError unreadableSubscription(const QString& detail)
{
    applog::line(u"[Subscription]", detail);
    return FormatError(l10n::tr(u"服务器返回的数据无法识别"));
}
} // namespace

QString SubscriptionService::decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    QByteArray charset;
    for (const QByteArray& part : contentType.split(';')) {
        const QByteArray p = part.trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed().toLower();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset == "utf-8" || charset == "utf8") {
        auto text = linktext::decodeUtf8(body);
        if (!text)
            throw unreadableSubscription(QStringLiteral("Invalid UTF-8 in the subscription"));
        return *text;
    }
    if (charset == "us-ascii" || charset == "ascii") {
        for (char c : body)
            if (uchar(c) > 127)
                throw unreadableSubscription(QStringLiteral("Invalid ASCII in the subscription"));
        return QString::fromLatin1(body);
    }
    return QString::fromLatin1(body);
}

QCoro::Task<QString> SubscriptionService::downloadOnce(QString url)
{
    const QDeadlineTimer deadline(options_.attemptLimit);
    QUrl current(url);
    HttpResponse response;
    for (int request = 0; request < 5; ++request) {
        if (deadline.hasExpired())
            throw TimeoutError();
        HttpAttemptOptions attempt;
        attempt.url = current;
        attempt.headers = {{"User-Agent", "Velor/1.0"}, {"Accept", "*/*"}};
        attempt.limit = std::chrono::milliseconds(qMax<qint64>(1, deadline.remainingTime()));
        attempt.redirects = QNetworkRequest::ManualRedirectPolicy;
        attempt.maxBodyBytes = options_.maxBytes;
        response = co_await httpAttempt(std::move(attempt));
        if (response.status < 300 || response.status > 399)
            break;
        if (request == 4)
            break; // the fifth redirect stands as the answer
        current = redirectTarget(current, response.header("Location").value_or(QByteArray()));
    }
    if (response.status != 200)
        throw PlainException(
            l10n::trf(u"订阅下载失败：HTTP {code}", {{QStringLiteral("code"), QString::number(response.status)}}));
    co_return decodeBody(response.body, response.header("Content-Type").value_or(QByteArray()));
}

QCoro::Task<QString> SubscriptionService::downloadSubscription(QString url)
{
    if (isShareLink(url))
        co_return url;
    QString lastFailure;
    std::exception_ptr failure;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        try {
            co_return co_await downloadOnce(url);
        } catch (...) {
            failure = std::current_exception();
        }
        lastFailure = safeText(failure);
        applog::line(tag, QStringLiteral("Download attempt %1 failed: ").arg(attempt) + lastFailure);
        if (attempt < 3) {
            const std::chrono::milliseconds pause(attempt * 1000);
            co_await async::wait(options_.wait, pause);
        }
    }
    throw PlainException(l10n::trf(u"订阅下载失败（已重试 {n} 次）：{e}",
                             {{QStringLiteral("n"), QStringLiteral("3")}, {QStringLiteral("e"), lastFailure}}),
        failure);
}

QCoro::Task<QString> SubscriptionService::getSubscriptionUrl()
{
    std::exception_ptr failure;
    try {
        const SubscribeInfo info = co_await api.getUserSubscribe();
        if (info.subscribeUrl())
            co_return *info.subscribeUrl();
        applog::line(tag, QStringLiteral("Invalid data format"));
        throw PlainException(l10n::tr(u"接口返回中没有订阅链接"));
    } catch (...) {
        failure = std::current_exception();
    }
    applog::line(tag, QStringLiteral("Error fetching subscription URL: ") + safeText(failure));
    std::rethrow_exception(failure);
}

QCoro::Task<ServerNodeList> SubscriptionService::fetchNodes(bool forceRefresh)
{
    if (!forceRefresh) {
        if (auto cached = getCachedNodes(); cached && !cached->isEmpty())
            co_return *cached;
    }
    std::exception_ptr failure;
    try {
        const QString url = co_await getSubscriptionUrl();
        const QString text = co_await downloadSubscription(url);
        ServerNodeList nodes = parseNodes(text);
        if (!nodes.isEmpty())
            saveSubscriptionCache(text, nodes);
        co_return nodes;
    } catch (...) {
        failure = std::current_exception();
    }
    if (forceRefresh) {
        if (auto cached = getCachedNodes())
            co_return *cached;
    }
    throw PlainException(l10n::trf(u"获取节点失败：{e}", {{QStringLiteral("e"), safeText(failure)}}), failure);
}

// ---- cache ----

QString SubscriptionService::cachePath()
{
    return QDir(Folders::appSupport()).filePath(QStringLiteral("subscription.txt"));
}

void SubscriptionService::clearCache()
{
    dropParsed();
    if (QFileInfo::exists(cachePath()))
        QFile::remove(cachePath());
    // A save cut short leaves the whole node list, credentials and all, in its temporary file.
    Folders::removeInterruptedSaves({cachePath()});
}

void SubscriptionService::saveSubscriptionCache(const QString& text, const ServerNodeList& nodes)
{
    dropParsed();
    try {
        // A failed save is logged there; the preference then stays as it was.
        if (!AtomicFile::save(cachePath(), text.toUtf8(), AtomicFile::ownerOnly))
            return;
        keepParsed(cachePath(), nodes);
        Preferences::instance().setInt(QStringLiteral("nodes_last_update"), Clock::msSinceEpoch());
    } catch (...) {
        // A cache that cannot be written only costs a download next time.
    }
}

std::optional<ServerNodeList> SubscriptionService::getCachedNodes()
{
    try {
        const QString path = cachePath();
        const QFileInfo info(path);
        {
            const QMutexLocker lock(&parsedMutex);
            if (parsedCache.matches(info))
                return parsedCache.nodes;
        }
        QFile file(path);
        if (!info.exists() || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        const auto text = linktext::decodeUtf8(file.readAll());
        if (!text || text->isEmpty())
            return std::nullopt;
        ServerNodeList nodes = parseNodes(*text);
        // Kept only when the file is still the one that was read.
        const QFileInfo after(path);
        if (after.exists() && after.size() == info.size() && after.lastModified() == info.lastModified())
            keepParsed(path, nodes);
        return nodes;
    } catch (...) {
        return std::nullopt;
    }
}
