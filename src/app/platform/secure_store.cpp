#include "platform/secure_store.h"

#include "core/async.h"
#include "core/service_slot.h"

#include "core/build_settings.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {
const char* kindOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoError:
        return "NoError";
    case QKeychain::EntryNotFound:
        return "EntryNotFound";
    case QKeychain::CouldNotDeleteEntry:
        return "CouldNotDeleteEntry";
    case QKeychain::AccessDeniedByUser:
        return "AccessDeniedByUser";
    case QKeychain::AccessDenied:
        return "AccessDenied";
    case QKeychain::NoBackendAvailable:
        return "NoBackendAvailable";
    case QKeychain::NotImplemented:
        return "NotImplemented";
    case QKeychain::OtherError:
        return "OtherError";
    }
    return "OtherError";
}

QCoro::Task<> runJob(QKeychain::Job* job)
{
    job->setAutoDelete(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
}
} // namespace

namespace {
// One operation of a time-limited store: whether it ended, and whether it passed its limit first.
struct Operation {
    bool ended = false;
    bool overdue = false;
};

template <typename T>
QCoro::Task<T> watched(
    QCoro::Task<T> task, std::shared_ptr<TimeLimitedSecureStore::State> state, std::shared_ptr<Operation> operation)
{
    // Runs however the awaited task ends.
    struct Ended {
        std::shared_ptr<TimeLimitedSecureStore::State> state;
        std::shared_ptr<Operation> operation;
        ~Ended()
        {
            operation->ended = true;
            if (operation->overdue)
                --state->overdue;
        }
    } ended {std::move(state), std::move(operation)};
    co_return co_await std::move(task);
}

template <typename T>
QCoro::Task<T> limited(
    QCoro::Task<T> task, std::shared_ptr<TimeLimitedSecureStore::State> state, std::chrono::milliseconds limit)
{
    auto operation = std::make_shared<Operation>();
    try {
        co_return co_await async::withTimeout(
            watched(std::move(task), state, operation), limit, QStringLiteral("secure store did not answer"));
    } catch (const TimeoutError&) {
        if (!operation->ended && !operation->overdue) {
            operation->overdue = true;
            ++state->overdue;
        }
        throw;
    }
}

void throwIfOverdue(const TimeLimitedSecureStore::State& state)
{
    if (state.overdue > 0)
        throw TimeoutError(QStringLiteral("secure store still busy with an operation that did not answer"));
}
} // namespace

TimeLimitedSecureStore::TimeLimitedSecureStore(std::unique_ptr<SecureStore> inner, std::chrono::milliseconds limit)
    : inner_(std::move(inner))
    , limit_(limit)
    , state_(std::make_shared<State>())
{
}

TimeLimitedSecureStore::~TimeLimitedSecureStore() = default;

QCoro::Task<std::optional<QString>> TimeLimitedSecureStore::read(QString key)
{
    throwIfOverdue(*state_);
    co_return co_await limited(inner_->read(std::move(key)), state_, limit_);
}

QCoro::Task<> TimeLimitedSecureStore::write(QString key, QString value)
{
    throwIfOverdue(*state_);
    co_return co_await limited(inner_->write(std::move(key), std::move(value)), state_, limit_);
}

QCoro::Task<> TimeLimitedSecureStore::remove(QString key)
{
    throwIfOverdue(*state_);
    co_return co_await limited(inner_->remove(std::move(key)), state_, limit_);
}

SecureStore& SecureStore::instance()
{
    return ServiceSlot<SecureStore>::get("SecureStore");
}

KeychainSecureStore::KeychainSecureStore(QString service)
    : service_(std::move(service))
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(QString key)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(kindOf(job->error()), job->errorString());
    co_return job->textData();
}

QCoro::Task<> KeychainSecureStore::write(QString key, QString value)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(value);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError)
        throw SecureStoreError(kindOf(job->error()), job->errorString());
}

QCoro::Task<> KeychainSecureStore::remove(QString key)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setInsecureFallback(false);
    job->setKey(key);
    co_await runJob(job.get());
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
        throw SecureStoreError(kindOf(job->error()), job->errorString());
}

void MemorySecureStore::throwIfFailing() const
{
    if (failKind_)
        throw SecureStoreError(failKind_, QStringLiteral("secure store unavailable"));
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    throwIfFailing();
    auto it = entries_.constFind(key);
    if (it == entries_.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    throwIfFailing();
    entries_.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    throwIfFailing();
    entries_.remove(key);
    co_return;
}
