#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/log.h"
#include "l10n/locale_controller.h"
#include "main/app_root.h"
#include "platform/folders.h"
#include "platform/secure_store.h"
#include "routing/routing_build_config.h"

#include <QCoroTask>
#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tst {

// Runs the event loop until the task ends and gives its result, rethrowing its failure.
// (QCoro::waitFor never returns when the task throws.) Fails after `limitMs` of waiting.
template <typename T>
T await(QCoro::Task<T> task, int limitMs = 20000)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    auto runner
        = [](QCoro::Task<T> t, bool& finished, std::exception_ptr& err, auto& out, QEventLoop& l) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                out.emplace(0);
            } else {
                out.emplace(co_await std::move(t));
            }
        } catch (...) {
            err = std::current_exception();
        }
        finished = true;
        l.quit();
    };
    (void)runner(std::move(task), done, error, value, loop);
    if (!done) {
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done)
        throw std::runtime_error("task did not finish in time");
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// The JSON text as a value; a test whose fixture is not JSON stops at once.
Json parsedJson(const QString& text);
Json parsedJson(const char* utf8);

// Processes events for `ms` milliseconds of real time.
void spin(int ms);

// Processes events until `done` holds; false when it still does not after `limitMs`.
bool waitFor(const std::function<bool()>& done, int limitMs = 10000);

// A clock that tells the real time until a test pins it.
class TestClock final : public Clock {
public:
    qint64 nowMs() const override { return pinned_ ? *pinned_ : Clock::nowMs(); }
    void pin(qint64 ms) { pinned_ = ms; }
    void set(qint64 ms) { pinned_ = ms; }
    void unpin() { pinned_.reset(); }
    void advance(qint64 ms) { pinned_ = nowMs() + ms; }

private:
    std::optional<qint64> pinned_;
};

// Gives every per-user folder a fresh temporary home for the life of the object (application
// support, documents) and builds the program's composition root over it: these folders (which a
// test may change in place, e.g. to give the program a data folder), a new preferences store,
// an in-memory secure store, a test clock, the built-in routing values and resolvers (which a test
// may change in place) and whatever fakes the test hands in. Only one lives at a time.
class TempFolders {
public:
    explicit TempFolders(AppRoot::Provided provided = {});
    ~TempFolders();
    QString appSupport() const;
    QString documents() const;
    QString root() const { return dir_.path(); }
    // The folders the root is given; empty members are the real locations.
    FolderLocations& locations() { return locations_; }
    MemorySecureStore& secureStore() { return store_; }
    TestClock& clock() { return clock_; }
    // What the program takes for the system's language; no locale: the real one.
    std::optional<QLocale>& systemLocale() { return systemLocale_.locale; }
    // What a rule compiler uses when it is given nothing else.
    RoutingBuildConfig& routingBuild() { return routingBuild_; }
    // The resolvers; empty: the built-in ones.
    QList<DohResolver::Server>& dohServers() { return dohServers_; }
    AppRoot& appRoot() { return *root_; }

    // Destroys the root and builds it again over the same folders, as a new process would (the
    // preferences are read from the file again), with `provided` (else what it was given).
    void restartRoot();
    void restartRoot(AppRoot::Provided provided);
    // Changes what the root is given and builds it again.
    void provide(const std::function<void(AppRoot::Provided&)>& change);

    // The one that lives now; a test stops when there is none.
    static TempFolders& current();

private:
    AppRoot::Provided completed(AppRoot::Provided provided);

    QTemporaryDir dir_;
    FolderLocations locations_;
    MemorySecureStore store_;
    TestClock clock_;
    ForcedSystemLocale systemLocale_;
    RoutingBuildConfig routingBuild_ = RoutingBuildConfig::builtIn();
    QList<DohResolver::Server> dohServers_;
    AppRoot::Provided provided_;
    std::unique_ptr<AppRoot> root_;
};

// Collects the program's console lines while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    const QStringList& lines() const { return lines_; }
    bool contains(const QString& part) const;
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
};

// Pins the clock of the live TempFolders for the life of the object.
class ClockOverride {
public:
    explicit ClockOverride(qint64 startMs = 1'700'000'000'000);
    ~ClockOverride();
    TestClock& clock() { return clock_; }
    void advance(qint64 ms) { clock_.advance(ms); }

private:
    TestClock& clock_;
};

// Reads a file as bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace tst
