#pragma once

#include <QMetaObject>
#include <QObject>

#include <QCoroSignal>
#include <QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace async::detail {
class CompletionSignal final : public QObject {
    Q_OBJECT
signals:
    void done();
};
} // namespace async::detail

// A result given once and awaited by any number of waiters; copies share the one result. The first
// complete() or fail() settles it, later ones change nothing. A waiter that starts after it settled
// gets the result at once.
//
// With Delivery::later the result is settled at once but the waiters resume from the event loop,
// for a caller that must not have them run inside its own call (a destructor, a list being changed).
template <typename T = void>
class Completion final {
public:
    enum class Delivery { now, later };

    Completion()
        : state_(std::make_shared<State>())
    {
    }

    bool isDone() const { return state_->done; }
    // Both are copies of one completion.
    bool sameAs(const Completion& other) const { return state_ == other.state_; }

    template <typename U = T>
    requires(!std::is_void_v<U>) bool complete(U value, Delivery delivery = Delivery::now)
    {
        if (state_->done)
            return false;
        state_->value.emplace(std::move(value));
        settle(delivery);
        return true;
    }

    bool complete(Delivery delivery = Delivery::now) requires std::is_void_v<T>
    {
        if (state_->done)
            return false;
        state_->value.emplace();
        settle(delivery);
        return true;
    }

    bool fail(std::exception_ptr error, Delivery delivery = Delivery::now)
    {
        if (state_->done)
            return false;
        state_->error = std::move(error);
        settle(delivery);
        return true;
    }

    // Resumes with a copy of the value, or rethrows the failure.
    QCoro::Task<T> wait() const { return waitOn(state_); }
    // Waits at most `limit` for the result; true when it is there (then wait() gives it at once).
    QCoro::Task<bool> settledWithin(std::chrono::milliseconds limit) const { return waitWithin(state_, limit); }

private:
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    struct State {
        std::optional<Stored> value;
        std::exception_ptr error;
        bool done = false;
        async::detail::CompletionSignal signal;
    };

    void settle(Delivery delivery)
    {
        state_->done = true;
        if (delivery == Delivery::now) {
            emit state_->signal.done();
            return;
        }
        QMetaObject::invokeMethod(
            &state_->signal, [state = state_] { emit state->signal.done(); }, Qt::QueuedConnection);
    }

    static QCoro::Task<T> waitOn(std::shared_ptr<State> state)
    {
        if (!state->done)
            co_await qCoro(&state->signal, &async::detail::CompletionSignal::done);
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>)
            co_return T(*state->value);
    }

    static QCoro::Task<bool> waitWithin(std::shared_ptr<State> state, std::chrono::milliseconds limit)
    {
        if (!state->done)
            co_await qCoro(&state->signal, &async::detail::CompletionSignal::done, limit);
        co_return state->done;
    }

    std::shared_ptr<State> state_;
};
