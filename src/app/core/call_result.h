#pragma once

#include "core/errors.h"
#include "core/log.h"

#include <QString>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

// A call that failed: the failure as caught. How it reads on screen is one of the policies of
// panel/error_text.h, applied to error(); the log has seen it already (see settle()).
class CallFailure {
public:
    explicit CallFailure(std::exception_ptr error)
        : error_(std::move(error))
    {
    }

    const std::exception_ptr& error() const { return error_; }
    // The raw text, for the log only.
    QString logText() const { return failureLogText(error_); }

    // The failure is an E (or derives from one).
    template <typename E>
    bool is() const
    {
        return as<E>() != nullptr;
    }
    // The failure as an E, else null; valid while this CallFailure lives.
    template <typename E>
    const E* as() const
    {
        try {
            std::rethrow_exception(error_);
        } catch (const E& failure) {
            return &failure;
        } catch (...) {
        }
        return nullptr;
    }

private:
    std::exception_ptr error_;
};

// What a call gave, or how it failed: one value a controller can hold, test and hand on, in place
// of a try block around each await.
template <typename T>
class CallResult {
public:
    CallResult(T value)
        : state_(std::in_place_index<0>, std::move(value))
    {
    }
    CallResult(CallFailure failure)
        : state_(std::in_place_index<1>, std::move(failure))
    {
    }

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value() { return std::get<0>(state_); }
    const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    std::optional<T> take() { return ok() ? std::optional<T>(std::move(value())) : std::nullopt; }

    // Only when !ok().
    const CallFailure& failure() const { return std::get<1>(state_); }
    std::optional<CallFailure> failed() const { return ok() ? std::nullopt : std::optional(failure()); }

private:
    std::variant<T, CallFailure> state_;
};

template <>
class CallResult<void> {
public:
    CallResult() = default;
    CallResult(CallFailure failure)
        : failure_(std::move(failure))
    {
    }

    bool ok() const { return !failure_; }
    explicit operator bool() const { return ok(); }
    const CallFailure& failure() const { return *failure_; }
    const std::optional<CallFailure>& failed() const { return failure_; }

private:
    std::optional<CallFailure> failure_;
};

// Awaits `call` and gives its result as one value, logging nothing: for the caller that logs each
// kind of failure in a line of its own.
template <typename T>
QCoro::Task<CallResult<T>> capture(QCoro::Task<T> call)
{
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(call);
            co_return CallResult<void>();
        } else {
            co_return CallResult<T>(co_await std::move(call));
        }
    } catch (...) {
        error = std::current_exception();
    }
    co_return CallResult<T>(CallFailure(error));
}

// Awaits `call` and gives its result as one value. A failure is logged here, once, under `tag`
// ("[Plans]") with its raw text, so the caller only decides what the user sees.
template <typename T>
QCoro::Task<CallResult<T>> settle(QString tag, QCoro::Task<T> call)
{
    CallResult<T> result = co_await capture(std::move(call));
    if (!result.ok())
        applog::line(tag, result.failure().logText());
    co_return result;
}

// As settle(), with the failure's raw text after `leadIn`: "[Checkout] Order list: …" for a caller
// that makes more than one call under one tag, "[AppQuit] disconnect error: …". An empty tag gives
// the few lines that carry none ("Initialization failed: …").
template <typename T>
QCoro::Task<CallResult<T>> settleAs(QString tag, QString leadIn, QCoro::Task<T> call)
{
    CallResult<T> result = co_await capture(std::move(call));
    if (!result.ok()) {
        const QString text = leadIn + result.failure().logText();
        if (tag.isEmpty())
            applog::plain(text);
        else
            applog::line(tag, text);
    }
    co_return result;
}
