#pragma once

#include "panel/tg_login_controller.h"
#include "support/test_helpers.h"

#include <QList>

#include <memory>

namespace tst {

// Periodic timers on the test's clock: advance() moves the clock and runs every tick that falls
// due on the way, in order.
class ManualTimers {
public:
    explicit ManualTimers(ClockOverride& clock)
        : clock_(clock)
    {
    }

    TgLoginController::TimerFactory factory()
    {
        return [this](std::chrono::milliseconds interval, std::function<void()> onTick) {
            auto entry = std::make_shared<Entry>(
                Entry {qint64(interval.count()), now() + interval.count(), std::move(onTick), true});
            entries_.append(entry);
            return std::make_unique<Handle>(entry);
        };
    }

    void advance(qint64 ms)
    {
        const qint64 target = now() + ms;
        for (;;) {
            std::shared_ptr<Entry> next;
            for (const auto& e : entries_)
                if (e->alive && e->due <= target && (!next || e->due < next->due))
                    next = e;
            if (!next)
                break;
            clock_.clock().set(next->due);
            next->due += next->interval;
            next->onTick();
        }
        clock_.clock().set(target);
    }

    // Intervals of the timers that run now, in the order they were started.
    QList<qint64> running() const
    {
        QList<qint64> out;
        for (const auto& e : entries_)
            if (e->alive)
                out << e->interval;
        return out;
    }

private:
    struct Entry {
        qint64 interval;
        qint64 due;
        std::function<void()> onTick;
        bool alive;
    };
    struct Handle final : TgLoginController::Timer {
        explicit Handle(std::shared_ptr<Entry> e)
            : entry(std::move(e))
        {
        }
        ~Handle() override { entry->alive = false; }
        std::shared_ptr<Entry> entry;
    };

    qint64 now() const { return clock_.clock().nowMs(); }

    ClockOverride& clock_;
    QList<std::shared_ptr<Entry>> entries_;
};

} // namespace tst
