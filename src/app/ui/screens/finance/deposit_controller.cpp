/*
 * Follows one deposit order with two timers: one counts down to its expiry, the other polls the
 * server through check(). A poll may replace the order and move the status; status 1 stops
 * everything and emits credited(), while status 2 ends only the polling. openPage() hands the
 * payment address to the launcher.
 */
#include "ui/screens/finance/deposit_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/clock.h"
#include "core/money_input.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QUrl>

DepositController::DepositController(UrlLauncher& launcher, DepositOrder order, FinanceApi api,
    std::chrono::milliseconds pollInterval, std::chrono::milliseconds tickInterval, QObject* parent)
    : QObject(parent)
    , launcher_(launcher)
    , order_(std::move(order))
    , api_(std::move(api))
    , status_(order_.status())
{
    tick();
    poll_.setInterval(pollInterval);
    tick_.setInterval(tickInterval);
    connect(&poll_, &QTimer::timeout, this, [this] { async::fireAndForget(check(), QStringLiteral("[Deposit]")); });
    connect(&tick_, &QTimer::timeout, this, &DepositController::tick);
    tick_.start();
    if (status_ != 1 && status_ != 2)
        poll_.start();
}

// Seconds left, negative once past expiry: expire_at 1000 at 940500 ms gives 1000 - 940 = 60.
void DepositController::tick()
{
    left_ = order_.expire_at() - Clock::msSinceEpoch() / 1000;
    emit changed();
}

// done_ also makes check() discard an answer still on its way.
void DepositController::stop()
{
    done_ = true;
    poll_.stop();
    tick_.stop();
}

QCoro::Task<> DepositController::check()
{
    if (checking_ || done_)
        co_return;
    // The controller may be destroyed during the await, so self is tested before any member is
    // touched.
    const QPointer<DepositController> self(this);
    checking_ = true;
    emit changed();
    const QString tradeNo = order_.trade_no();
    // A failed check waits for the next one.
    const CallResult<DepositOrder> answer = co_await settle(QStringLiteral("[Deposit]"), api_.checkDeposit(tradeNo));
    if (!self)
        co_return;
    checking_ = false;
    if (done_)
        co_return;
    if (answer && answer->trade_no() == tradeNo) {
        order_ = *answer;
        const qint64 s = answer->status();
        // Only 1 and 2 are taken over, and 2 never replaces 1.
        if (s == 1 || (s == 2 && status_ != 1))
            status_ = s;
        tick();
        if (status_ == 1) {
            stop();
            emit credited();
            co_return;
        }
        if (status_ == 2)
            poll_.stop();
    }
    emit changed();
}

QCoro::Task<bool> DepositController::openPage()
{
    const std::optional<QString> url = order_.payment_url();
    if (expired() || !url || !finance::isWebAddress(*url))
        co_return false;
    const bool launched = co_await launcher_.open(QUrl(url->trimmed()));
    co_return launched;
}
