#pragma once

#include "core/async.h"
#include "engine/server_node.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

struct SubscriptionServiceOptions {
    // The pauses between download attempts (1 s, then 2 s); null waits on the event loop.
    async::Wait wait;
    // One download attempt, redirects included.
    std::chrono::milliseconds attemptLimit {30000};
    // The largest subscription taken. 20,000 nodes are about 3 MB as Clash YAML and 5 MB as base64
    // share links; 16 MiB leaves room for the largest providers without holding whatever comes.
    qint64 maxBytes = 16 * 1024 * 1024;
};

// The signed-in user's node list: the subscription URL from the panel, the downloaded text
// parsed into nodes (information entries dropped), and the last good text kept as a cache so that
// the list is there at once next time. Each user makes its own service; what they share is the
// cache file and its list, parsed once per change of the file. The nodes handed out are shared:
// a user that writes to a node (a latency) copies it first.
class SubscriptionService final {
public:
    using Options = SubscriptionServiceOptions;

    explicit SubscriptionService(V2BoardApi api = V2BoardApi(), Options options = {});

    V2BoardApi api;

    // The cached list unless `forceRefresh`, else a fresh download. Fails with a plain exception
    // whose message is a user text; a failed forced refresh falls back to the cache.
    QCoro::Task<ServerNodeList> fetchNodes(bool forceRefresh = false);
    QCoro::Task<QString> getSubscriptionUrl();
    // Three attempts, 1 s and 2 s apart; redirects followed by hand (five requests at most, never
    // from https to plain http); only status 200 is taken.
    QCoro::Task<QString> downloadSubscription(QString url);

    static ServerNodeList parseNodes(const QString& text);
    static ServerNodeList parseClashYaml(const QString& text);
    static bool isInfoNode(const ServerNode& node);

    // Where a redirect leads: the Location resolved against the current address. Throws the
    // redirect failure for a missing Location and for a step down from https to plain http.
    static QUrl redirectTarget(const QUrl& current, const QByteArray& location);
    // The body as text by the charset of its Content-Type (ISO-8859-1 when none is named). Throws
    // FormatError for bytes that the named UTF-8 or ASCII does not allow.
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);

    // "subscription.txt" in the application-support folder: it holds every node's credentials.
    static QString cachePath();
    // Sign-out: the next account must not see this one's nodes (the parsed list goes too).
    static void clearCache();

private:
    QCoro::Task<QString> downloadOnce(QString url);
    void saveSubscriptionCache(const QString& text, const ServerNodeList& nodes);
    std::optional<ServerNodeList> getCachedNodes();

    Options options_;
};
