#pragma once

#include "panel/api_config.h"
#include "panel/http_attempt.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

class Preferences;
class RoutingStore;
class RoutingSyncState;
struct SyncAnswer;

// The sync's intervals; tests shorten them.
struct RoutingSyncOptions {
    // The wait after the last local save.
    std::chrono::milliseconds debounce {3000};
    std::chrono::milliseconds periodic {900'000};
    // The whole of one request.
    std::chrono::milliseconds requestLimit {20000};
};

// Keeps the signed-in user's two custom lists and their switches in step with the panel's
// "/user/routing-lists", so every device of one account shares them. Runs while started (from
// sign-in to sign-out): at start, periodically, a little after the last local change and when the
// application becomes active again. At most one run exists; a trigger during a run joins it.
class RoutingSyncService final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* route = "/user/routing-lists";

    using Options = RoutingSyncOptions;

    // Null store or preferences mean the process-wide ones at each use; the preferences hold the
    // sync state and must be the ones the store writes to.
    explicit RoutingSyncService(RoutingStore* store = nullptr, Preferences* preferences = nullptr,
        Options options = Options(), QObject* parent = nullptr);
    ~RoutingSyncService() override;
    Q_DISABLE_COPY_MOVE(RoutingSyncService)

    static RoutingSyncService& instance();

    // How a sync that changed the lists asks for a reconnect, started without waiting; the
    // composition root points it at the engine. Calls nothing unless set.
    void setRoutingChangeHook(std::function<void()> hook) { routingChanged_ = std::move(hook); }

    void start();
    // A run in flight goes on to its end.
    void stop();
    // While started: a run 'debounce' after the last call.
    void scheduleDebounced();
    // The application's state changed (the root forwards QGuiApplication's); while started, becoming
    // active runs a sync.
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // Joins the run in flight (dropping `reason`) or starts one; completes when that run ends.
    // Never fails: a run reports its failures on `statusChanged` and in the log.
    QCoro::Task<> sync(QString reason);

    bool isStarted() const { return started_; }
    bool isRunning() const { return running_; }
    bool debouncePending() const { return debounce_.isActive(); }
    const Options& options() const { return options_; }

signals:
    // The sync's state as a user text.
    void statusChanged(const QString& text);
    // A run ended, whatever its outcome.
    void runFinished();

private:
    RoutingStore& store() const;
    Preferences& prefs() const;
    void setStatus(const QString& text);
    QCoro::Task<> run(QString reason);
    QCoro::Task<std::optional<HttpHeaders>> authHeaders() const;
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers, QByteArray body) const;
    QCoro::Task<std::optional<SyncAnswer>> get(QUrl url, HttpHeaders headers, qint64 since);

    RoutingStore* store_;
    Preferences* preferences_;
    Options options_;
    ApiConfig config_;
    std::function<void()> routingChanged_;
    QTimer debounce_;
    QTimer periodic_;
    bool started_ = false;
    bool running_ = false;
};
