#include "engine/connection_lock.h"

#include <QCoroSignal>

void ConnectionLock::Guard::release()
{
    if (ConnectionLock* lock = std::exchange(lock_, nullptr))
        lock->unlock();
}

QCoro::Task<ConnectionLock::Guard> ConnectionLock::acquire()
{
    const quint64 ticket = next_++;
    while (serving_ != ticket)
        co_await qCoro(this, &ConnectionLock::advanced);
    co_return Guard(this);
}

void ConnectionLock::unlock()
{
    ++serving_;
    // QCoro resumes signal waiters from the event loop.
    emit advanced();
}
