#pragma once

#include "core/completion.h"
#include "core/errors.h"
#include "core/log.h"

#include <QObject>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Helpers on top of QCoro. Tasks start at once when called, so starting two tasks and then
// awaiting both runs them side by side; a task that is not awaited keeps running to its end.
namespace async {

namespace detail {
template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, Completion<T> outcome)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome.complete();
        } else {
            outcome.complete(co_await std::move(task));
        }
    } catch (...) {
        outcome.fail(std::current_exception());
    }
}
} // namespace detail

// Awaits the task for at most `limit`; throws TimeoutError when the limit passes first. The task
// itself keeps running to its end (its result is then dropped).
template <typename T>
QCoro::Task<T> withTimeout(
    QCoro::Task<T> task, std::chrono::milliseconds limit, QString what = QStringLiteral("Future not completed"))
{
    Completion<T> outcome;
    (void)detail::runInto<T>(std::move(task), outcome);
    const bool settled = co_await outcome.settledWithin(limit);
    if (!settled)
        throw TimeoutError(what);
    co_return co_await outcome.wait();
}

// Waits without blocking the event loop.
inline QCoro::Task<> delay(std::chrono::milliseconds duration)
{
    co_await QCoro::sleepFor(duration);
}

// A pause that a test can replace (to count or skip it); a null one is a real delay().
using Wait = std::function<QCoro::Task<>(std::chrono::milliseconds)>;

// Waits through `replacement`, or for real when it is null.
inline QCoro::Task<> wait(const Wait& replacement, std::chrono::milliseconds duration)
{
    return replacement ? replacement(duration) : delay(duration);
}

namespace detail {

template <typename T>
QCoro::Task<> awaitLogged(QCoro::Task<T> task, QString tag)
{
    try {
        co_await std::move(task);
    } catch (...) {
        applog::line(tag, failureLogText(std::current_exception()));
    }
}

} // namespace detail

// Lets a task run on its own; a failure is logged under `tag` instead of being lost.
template <typename T>
void fireAndForget(QCoro::Task<T> task, QString tag)
{
    (void)detail::awaitLogged(std::move(task), std::move(tag));
}

} // namespace async
