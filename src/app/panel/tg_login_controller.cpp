#include "panel/tg_login_controller.h"

#include "panel/api_config.h"
#include "panel/tg_poll_result.h"
#include "panel/v2board_api_exception.h"

#include <QPointer>
#include <QTimer>

#include <limits>

namespace {
class QtPeriodicTimer final : public TgLoginController::Timer {
public:
    QtPeriodicTimer(std::chrono::milliseconds interval, std::function<void()> onTick)
        : timer_(new QTimer)
    {
        timer_->setInterval(interval);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(onTick));
        timer_->start();
    }
    // The timer may be cancelled from its own tick, so it is deleted later, never in its handler.
    ~QtPeriodicTimer() override
    {
        timer_->stop();
        timer_->disconnect();
        timer_->deleteLater();
    }

private:
    QTimer* timer_;
};

int clampSeconds(qint64 seconds)
{
    return int(std::min<qint64>(seconds, std::numeric_limits<int>::max()));
}
} // namespace

std::unique_ptr<TgLoginController::Timer> TgLoginController::qtTimer(
    std::chrono::milliseconds interval, std::function<void()> onTick)
{
    return std::make_unique<QtPeriodicTimer>(interval, std::move(onTick));
}

TgLoginController::TgLoginController(V2BoardApi api, ApprovedCallback onApproved, QObject* parent)
    : TgLoginController(std::move(api), std::move(onApproved), qtTimer, parent)
{
}

TgLoginController::TgLoginController(V2BoardApi api, ApprovedCallback onApproved, TimerFactory timers, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
    , onApproved_(std::move(onApproved))
    , timers_(std::move(timers))
{
}

TgLoginController::~TgLoginController()
{
    dispose();
}

QCoro::Task<> TgLoginController::start()
{
    stopTimers();
    const int generation = ++generation_;
    state_ = TgLoginState::loading;
    errorMessage_.reset();
    networkIssue_ = false;
    session_.reset();
    QPointer<TgLoginController> self(this);
    notify();
    if (!self)
        co_return;

    const auto current = [&] { return self && !disposed_ && generation_ == generation; };
    try {
        TgLoginSession created = co_await api_.createTelegramLoginSession(tgLoginPlatformName(platform_));
        if (!current())
            co_return;
        session_ = std::move(created);
        remainingSeconds_ = clampSeconds(session_->expires_in());
        state_ = TgLoginState::pending;
        notify();
        if (!current())
            co_return;
        startTimers();
    } catch (...) {
        if (!current())
            co_return;
        session_.reset();
        state_ = TgLoginState::error;
        try {
            throw;
        } catch (const V2BoardApiException& refused) {
            errorMessage_ = refused.message();
        } catch (...) {
            errorMessage_.reset();
        }
        notify();
    }
}

QCoro::Task<> TgLoginController::pollOnce()
{
    if (polling_ || disposed_ || !session_ || state_ != TgLoginState::pending)
        co_return;
    polling_ = true;
    const int generation = generation_;
    QPointer<TgLoginController> self(this);
    const auto current = [&] { return self && !disposed_ && generation_ == generation; };

    std::exception_ptr failure;
    try {
        const TgPollResult result = co_await api_.pollTelegramLoginSession(session_->token());
        if (current() && state_ == TgLoginState::pending) {
            networkIssue_ = false;
            switch (result.status()) {
            case TgPollStatus::expired:
                finish(TgLoginState::expired);
                break;
            case TgPollStatus::rejected:
                finish(TgLoginState::rejected);
                break;
            case TgPollStatus::pending:
                notify();
                break;
            case TgPollStatus::approved: {
                // No poll or countdown step may run while the sign-in is stored.
                stopTimers();
                // Taken now: once the sign-in is stored its owner hears of it, also when this
                // controller is disposed or gone meanwhile (the callback guards its own owner).
                const ApprovedCallback callback = onApproved_;
                // A store that cannot keep the sign-in leaves it in memory for this run.
                const bool kept = co_await ApiConfig().keepSignIn(
                    result.token().value_or(QString()), result.authData().value_or(QString()));
                if (self && !disposed_) {
                    signInKept_ = kept;
                    state_ = TgLoginState::approved;
                    notify();
                }
                if (callback) {
                    co_await callback();
                }
                if (!self)
                    co_return;
                break;
            }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure && current()) {
        bool ended = false;
        try {
            std::rethrow_exception(failure);
        } catch (const V2BoardApiException& refused) {
            // The panel no longer knows the session. This only ends a session still pending: a
            // refusal raised by the approval callback must not undo an approval.
            if ((refused.statusCode() == 404 || refused.statusCode() == 410) && state_ == TgLoginState::pending) {
                finish(TgLoginState::expired);
                ended = true;
            }
        } catch (...) {
        }
        if (self && !ended) {
            // A session that failed while its sign-in was being stored is still pending: its
            // timers run again, as for any other failed poll.
            if (state_ == TgLoginState::pending && !pollTimer_)
                startTimers();
            networkIssue_ = true;
            notify();
        }
    }
    if (self)
        polling_ = false;
}

void TgLoginController::tick()
{
    if (state_ != TgLoginState::pending)
        return;
    remainingSeconds_ = std::max(0, remainingSeconds_ - 1);
    if (remainingSeconds_ == 0)
        finish(TgLoginState::expired);
    else
        notify();
}

void TgLoginController::resume()
{
    if (state_ == TgLoginState::pending)
        (void)pollOnce();
}

void TgLoginController::dispose()
{
    disposed_ = true;
    ++generation_;
    stopTimers();
    disconnect(this, &TgLoginController::changed, nullptr, nullptr);
}

// The first poll comes one interval after the session was created.
void TgLoginController::startTimers()
{
    pollTimer_ = timers_(pollInterval, [this] { (void)pollOnce(); });
    countdownTimer_ = timers_(countdownInterval, [this] { tick(); });
}

void TgLoginController::stopTimers()
{
    pollTimer_.reset();
    countdownTimer_.reset();
}

void TgLoginController::finish(TgLoginState state)
{
    stopTimers();
    state_ = state;
    notify();
}

void TgLoginController::notify()
{
    if (!disposed_)
        emit changed();
}
