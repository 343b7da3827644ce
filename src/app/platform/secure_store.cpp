#include "platform/secure_store.h"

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
