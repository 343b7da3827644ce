#pragma once

#include <QObject>
#include <QPointer>

#include <QCoroTask>

// Lets the engine's operations run one at a time, in the order they asked: an operation that
// arrives while another runs waits for it. Waiters are woken from the event loop, never from inside
// the releasing operation.
class ConnectionLock final : public QObject {
    Q_OBJECT

public:
    // Releases the lock when it goes out of scope.
    class Guard {
    public:
        Guard() = default;
        explicit Guard(ConnectionLock* lock)
            : lock_(lock)
        {
        }
        Guard(Guard&& other) noexcept
            : lock_(std::exchange(other.lock_, nullptr))
        {
        }
        Guard& operator=(Guard&& other) noexcept
        {
            if (this != &other) {
                release();
                lock_ = std::exchange(other.lock_, nullptr);
            }
            return *this;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        ~Guard() { release(); }
        void release();

    private:
        // A task that ends after its service (and the lock) went must not unlock a dead lock.
        QPointer<ConnectionLock> lock_;
    };

    explicit ConnectionLock(QObject* parent = nullptr)
        : QObject(parent)
    {
    }

    // Completes when every earlier caller has released the lock.
    QCoro::Task<Guard> acquire();

    bool isHeld() const { return serving_ != next_; }
    // Callers waiting behind the one that holds the lock.
    quint64 waiting() const { return isHeld() ? next_ - serving_ - 1 : 0; }

signals:
    void advanced();

private:
    void unlock();

    quint64 next_ = 0; // ticket of the next caller
    quint64 serving_ = 0; // ticket that may run
};
