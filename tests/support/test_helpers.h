#pragma once

#include "core/clock.h"
#include "core/json.h"
#include "core/log.h"
#include "platform/secure_store.h"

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
    auto runner = [](QCoro::Task<T> t, bool& finished, std::exception_ptr& err, auto& out,
                     QEventLoop& l) -> QCoro::Task<> {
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

// Gives every per-user folder a fresh temporary home for the life of the object: application
// support, documents; a new preferences store and an in-memory secure store.
class TempFolders {
public:
    TempFolders();
    ~TempFolders();
    QString appSupport() const;
    QString documents() const;
    QString root() const { return dir_.path(); }
    MemorySecureStore& secureStore() { return store_; }

private:
    QTemporaryDir dir_;
    MemorySecureStore store_;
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

// Sets the program's clock for the life of the object.
class ClockOverride {
public:
    explicit ClockOverride(qint64 startMs = 1'700'000'000'000);
    ~ClockOverride();
    ManualClock& clock() { return clock_; }
    void advance(qint64 ms) { clock_.advance(ms); }

private:
    ManualClock clock_;
};

// Reads a file as bytes; empty when it cannot be read.
QByteArray readFile(const QString& path);
bool writeFile(const QString& path, const QByteArray& bytes);

} // namespace tst
