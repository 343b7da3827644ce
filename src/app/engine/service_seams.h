#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>

// What the connection services take from their tests: a member left empty falls back to the
// process-wide default.
namespace service_seams {

using Sleep = std::function<QCoro::Task<>(std::chrono::milliseconds)>;
using LogError = std::function<void(const QString&)>;

template <class T>
T& orInstance(T* injected)
{
    return injected ? *injected : T::instance();
}

// Waits through the injected sleep, or for real.
QCoro::Task<> sleep(const Sleep& injected, std::chrono::milliseconds duration);
// Writes the text to the injected log, or to the connection log.
QCoro::Task<> logError(const LogError& injected, QString text);

} // namespace service_seams
