#include "routing/routing_sync_service.h"

#include "core/service_slot.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "panel/remote_config_service.h"
#include "platform/preferences.h"
#include "routing/routing_account.h"
#include "routing/routing_store.h"
#include "routing/routing_sync_state.h"

#include <QPointer>
#include <QUrlQuery>

#include <QCoroSignal>

#include <memory>

namespace {
const QString tag = QStringLiteral("[RoutingSync]");

QString signedOutText()
{
    return l10n::tr(u"未登录，仅本地保存");
}
QString failedText(int code)
{
    return l10n::trf(u"同步失败（HTTP {code}）", {{QStringLiteral("code"), QString::number(code)}});
}

constexpr int maxPushAttempts = 5;
} // namespace

RoutingSyncService::RoutingSyncService(RoutingStore* store, Preferences* preferences, Options options, QObject* parent)
    : QObject(parent)
    , store_(store)
    , preferences_(preferences)
    , options_(options)
{
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, [this] { (void)sync(QStringLiteral("changed")); });
    connect(&periodic_, &QTimer::timeout, this, [this] { (void)sync(QStringLiteral("periodic")); });
}

// The store's hook holds a guarded pointer, so a store that outlives the service calls nothing.
RoutingSyncService::~RoutingSyncService() = default;

RoutingSyncService& RoutingSyncService::instance()
{
    return ServiceSlot<RoutingSyncService>::get("RoutingSyncService");
}

RoutingStore& RoutingSyncService::store() const
{
    return store_ ? *store_ : RoutingStore::instance();
}

Preferences& RoutingSyncService::prefs() const
{
    return preferences_ ? *preferences_ : Preferences::instance();
}

void RoutingSyncService::setStatus(const QString& text)
{
    emit statusChanged(text);
}

void RoutingSyncService::start()
{
    if (started_)
        return;
    started_ = true;
    store().setSyncHook([self = QPointer<RoutingSyncService>(this)] {
        if (self)
            self->scheduleDebounced();
    });
    periodic_.start(options_.periodic);
    (void)sync(QStringLiteral("login"));
}

void RoutingSyncService::stop()
{
    debounce_.stop();
    periodic_.stop();
    started_ = false;
    store().setSyncHook({});
    setStatus(signedOutText());
}

void RoutingSyncService::scheduleDebounced()
{
    if (started_)
        debounce_.start(options_.debounce);
}

void RoutingSyncService::didChangeAppLifecycleState(Qt::ApplicationState state)
{
    if (started_ && state == Qt::ApplicationActive)
        (void)sync(QStringLiteral("resumed"));
}

QCoro::Task<> RoutingSyncService::sync(QString reason)
{
    if (!running_) {
        running_ = true;
        // The run clears running_ and announces its end; it catches its own failures.
        (void)run(std::move(reason));
    }
    if (running_)
        co_await qCoro(this, &RoutingSyncService::runFinished);
}

QCoro::Task<std::optional<HttpHeaders>> RoutingSyncService::authHeaders() const
{
    co_await config_.refreshAuthCache();
    const std::optional<QString> auth = co_await config_.getAuthData();
    if (!auth || auth->isEmpty())
        co_return std::nullopt;
    const std::optional<QString> token = co_await config_.getToken();
    const QString key = token && !token->isEmpty() ? *token : *auth;
    co_return HttpHeaders {{"Accept", "application/json"}, {"Content-Type", "application/json"},
        {"Authorization", auth->toUtf8()}, {"api_key", key.toUtf8()}};
}

QCoro::Task<HttpResponse> RoutingSyncService::send(
    QByteArray method, QUrl url, HttpHeaders headers, QByteArray body) const
{
    HttpAttemptOptions o;
    o.method = std::move(method);
    o.url = std::move(url);
    o.headers = std::move(headers);
    o.body = std::move(body);
    o.limit = options_.requestLimit;
    co_return co_await httpAttempt(std::move(o));
}

QCoro::Task<std::optional<SyncAnswer>> RoutingSyncService::get(QUrl url, HttpHeaders headers, qint64 since)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("since"), QString::number(since));
    url.setQuery(query);
    QPointer<RoutingSyncService> self(this);
    auto sending = send("GET", std::move(url), std::move(headers), {});
    const HttpResponse response = co_await std::move(sending);
    if (!self)
        co_return std::nullopt;
    if (response.status == 200)
        co_return SyncAnswer::read(SyncAnswer::answerObject(response.body));
    setStatus(response.status == 401 || response.status == 403 ? signedOutText() : failedText(response.status));
    co_return std::nullopt;
}

QCoro::Task<> RoutingSyncService::run(QString reason)
{
    QPointer<RoutingSyncService> self(this);
    // Ends the run on every path, also when the service is gone.
    struct Finish {
        QPointer<RoutingSyncService> service;
        ~Finish()
        {
            if (service) {
                service->running_ = false;
                emit service->runFinished();
            }
        }
    } finish {self};

    std::optional<HttpHeaders> headers;
    std::unique_ptr<RoutingSyncState> state;
    QUrl url;
    qint64 revision = 0;
    // Up to the first request a failure ends the run without a status.
    try {
        headers = co_await authHeaders();
        if (!self)
            co_return;
        if (!headers) {
            setStatus(signedOutText());
            co_return;
        }
        RoutingStore& rules = store();
        co_await rules.load();
        if (!self)
            co_return;
        const QString base = co_await config_.getBaseUrl();
        if (!self)
            co_return;
        url = QUrl(base + QLatin1String(route));
        // The sign-in travels only over TLS (plain http to this computer is for tests).
        if (!url.isValid()
            || !RemoteConfigService::isAllowedOrigin(
                url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString()))
            throw PlainException(QStringLiteral("the panel address may not carry the sign-in"));
        url.setQuery(QString());
        state = std::make_unique<RoutingSyncState>(prefs(), rules, routingChanged_);
        rules.setClockOffsetMs(state->storedClockOffset());
        revision = state->storedRevision();
    } catch (...) {
        applog::line(
            tag, reason + QStringLiteral(" failed before any request: ") + failureTypeName(std::current_exception()));
        co_return;
    }

    try {
        std::optional<SyncAnswer> answer = co_await get(url, *headers, revision);
        if (!self || !answer)
            co_return;

        if (answer->account && !answer->account->isEmpty()) {
            const std::optional<QString> stored = state->storedAccount();
            switch (RoutingAccount::decide(stored, *answer->account)) {
            case AccountAction::adopt:
                state->storeAccount(*answer->account);
                break;
            case AccountAction::merge:
                break;
            case AccountAction::switchAccount: {
                const qint64 restored = co_await state->switchAccount(*stored, *answer->account, revision);
                if (!self)
                    co_return;
                revision = restored;
                answer = co_await get(url, *headers, restored);
                if (!self || !answer)
                    co_return;
                break;
            }
            }
        }

        qint64 baseRevision = answer->revision;
        co_await state->applyServer(std::move(*answer));
        if (!self)
            co_return;

        bool pushed = false;
        for (int attempt = 0; attempt < maxPushAttempts && !pushed; ++attempt) {
            const SyncPending pending = state->pendingChanges();
            if (pending.isEmpty()) {
                pushed = true;
                break;
            }
            const HttpResponse response = co_await send("POST", url, *headers, state->pushBody(pending, baseRevision));
            if (!self)
                co_return;
            if (response.status != 200 && response.status != 409) {
                setStatus(failedText(response.status));
                co_return;
            }
            SyncAnswer reply = SyncAnswer::read(SyncAnswer::answerObject(response.body));
            baseRevision = reply.revision;
            co_await state->applyServer(std::move(reply));
            if (!self)
                co_return;
            pushed = response.status == 200;
        }
        // After the last refused push the panel's answer may already hold what was pending.
        if (!pushed)
            pushed = state->pendingChanges().isEmpty();

        // Entries refused at the cap are fetched again from where this run started.
        state->storeRevision(state->refusedAtCap() ? revision : baseRevision);
        // Changes the panel kept refusing stay pending for the next run; that is no success.
        setStatus(pushed ? l10n::tr(u"已同步") : failedText(409));
    } catch (...) {
        if (!self)
            co_return;
        setStatus(l10n::tr(u"离线，修改已保存在本地"));
        applog::line(tag, reason + QStringLiteral(" failed: ") + failureTypeName(std::current_exception()));
    }
}
