#pragma once

#include "core/errors.h"
#include "core/log.h"

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace ui {

namespace detail {

template <typename T, typename OnValue, typename OnFailure>
QCoro::Task<> awaitBound(QPointer<QObject> guard, QCoro::Task<T> running, OnValue valueTo, OnFailure failureTo)
{
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(running);
            value.emplace(true);
        } else {
            value.emplace(co_await std::move(running));
        }
    } catch (...) {
        error = std::current_exception();
    }
    if (!guard)
        co_return;
    // Nothing waits for this coroutine: a handler's own failure is logged, not lost.
    try {
        if (error)
            failureTo(error);
        else if constexpr (std::is_void_v<T>)
            valueTo();
        else
            valueTo(std::move(*value));
    } catch (...) {
        applog::line(u"[UI]", failureLogText(std::current_exception()));
    }
}

} // namespace detail

// Runs `task` for `receiver`: its value goes to `onValue`, its failure (an std::exception_ptr) to
// `onFailure`, each only while the receiver still exists. A result that arrives after the receiver
// went is dropped, so the callbacks may use the receiver (`this`) freely. A failure handler can be
// a FailureDisplay (ui/support/failure_display.h).
//
//   ui::runBound(this, UserDataService::instance().getPlans(),
//       [this](QList<Plan> plans) { showPlans(plans); }, FailureDisplay::snackBar(this));
template <typename T, typename OnValue, typename OnFailure>
void runBound(QObject* receiver, QCoro::Task<T> task, OnValue onValue, OnFailure onFailure)
{
    (void)detail::awaitBound(QPointer<QObject>(receiver), std::move(task), std::move(onValue), std::move(onFailure));
}

} // namespace ui
