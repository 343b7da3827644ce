#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <coroutine>
#include <deque>
#include <memory>

// A lock for coroutines on the UI event loop: holders take turns in the order they asked, and a
// waiter is resumed from the event loop, never from inside the releasing holder's code. Everything
// that writes into the rules folder holds it, so two writers never touch the same file at once.
class RuleDataLock final : public QObject {
    Q_OBJECT

public:
    // Holds the lock until destroyed.
    class Guard {
    public:
        Guard() = default;
        explicit Guard(RuleDataLock* lock)
            : lock_(lock)
        {
        }
        Guard(Guard&& other) noexcept
            : lock_(other.lock_)
        {
            other.lock_ = nullptr;
        }
        Guard& operator=(Guard&& other) noexcept;
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();

    private:
        QPointer<RuleDataLock> lock_;
    };

    explicit RuleDataLock(QObject* parent = nullptr)
        : QObject(parent)
    {
    }
    Q_DISABLE_COPY_MOVE(RuleDataLock)

    QCoro::Task<Guard> acquire();
    bool isHeld() const { return held_; }
    int waiting() const { return int(waiters_.size()); }

private:
    struct Waiter {
        bool granted = false;
        std::coroutine_handle<> handle;
    };
    struct Turn {
        std::shared_ptr<Waiter> waiter;
        bool await_ready() const noexcept { return waiter->granted; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->handle = handle; }
        void await_resume() const noexcept { }
    };
    void unlock();

    bool held_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};
