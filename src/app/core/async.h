#pragma once

#include "core/errors.h"
#include "core/log.h"

#include <QObject>
#include <QPointer>

#include <QCoroSignal>
#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <memory>
#include <optional>

// Helpers on top of QCoro. Tasks start at once when called, so starting two tasks and then
// awaiting both runs them side by side; a task that is not awaited keeps running to its end.
namespace async {

namespace detail {
class RaceSignal final : public QObject {
    Q_OBJECT
signals:
    void done();
};

template <typename T>
struct RaceState {
    std::optional<T> value;
    std::exception_ptr error;
    bool finished = false;
    RaceSignal signal;
};

template <>
struct RaceState<void> {
    std::exception_ptr error;
    bool finished = false;
    RaceSignal signal;
};

template <typename T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::shared_ptr<RaceState<T>> state)
{
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            state->value.emplace(co_await std::move(task));
    } catch (...) {
        state->error = std::current_exception();
    }
    state->finished = true;
    emit state->signal.done();
}
} // namespace detail

// Awaits the task for at most `limit`; throws TimeoutError when the limit passes first. The task
// itself keeps running to its end (its result is then dropped).
template <typename T>
QCoro::Task<T> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit,
                           QString what = QStringLiteral("Future not completed"))
{
    auto state = std::make_shared<detail::RaceState<T>>();
    (void)detail::runInto<T>(std::move(task), state);
    if (!state->finished)
        co_await qCoro(&state->signal, &detail::RaceSignal::done, limit);
    if (!state->finished)
        throw TimeoutError(what);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        co_return std::move(*state->value);
}

// Waits without blocking the event loop.
inline QCoro::Task<> delay(std::chrono::milliseconds duration) { co_await QCoro::sleepFor(duration); }

// Lets a task run on its own; a failure is logged under `tag` instead of being lost.
template <typename T>
void fireAndForget(QCoro::Task<T> task, QString tag)
{
    (void)[](QCoro::Task<T> t, QString logTag) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
            applog::line(logTag, failureText(std::current_exception()));
        }
    }(std::move(task), std::move(tag));
}

} // namespace async
