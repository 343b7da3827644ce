#include "routing/rule_data_lock.h"

#include <QTimer>

RuleDataLock::Guard& RuleDataLock::Guard::operator=(Guard&& other) noexcept
{
    if (this != &other) {
        release();
        lock_ = other.lock_;
        other.lock_ = nullptr;
    }
    return *this;
}

void RuleDataLock::Guard::release()
{
    if (lock_)
        lock_->unlock();
    lock_ = nullptr;
}

QCoro::Task<RuleDataLock::Guard> RuleDataLock::acquire()
{
    if (!held_ && waiters_.empty()) {
        held_ = true;
        co_return Guard(this);
    }
    auto waiter = std::make_shared<Waiter>();
    waiters_.push_back(waiter);
    Turn turn {waiter};
    co_await turn;
    co_return Guard(this);
}

void RuleDataLock::unlock()
{
    if (waiters_.empty()) {
        held_ = false;
        return;
    }
    // The lock passes straight to the next waiter (it stays held); the waiter runs from the event
    // loop. A lock destroyed before then leaves its waiters suspended, never resumed into a dead lock.
    auto next = waiters_.front();
    waiters_.pop_front();
    next->granted = true;
    QTimer::singleShot(0, this, [next] {
        if (next->handle)
            next->handle.resume();
    });
}
