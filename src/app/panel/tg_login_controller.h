#pragma once

#include "panel/tg_login_session.h"
#include "panel/tg_login_types.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs a sign-in through the panel's Telegram bot: creates a session (a token and a bot link that
// the screen shows as a QR code), polls the panel every 2 s until the session is approved,
// rejected or expired, counts its seconds down once a second, and on approval stores the sign-in
// and runs the approval callback. Emits changed() after every visible change.
//
// Answers that arrive after a newer start() or after dispose() are dropped: every start and the
// disposal bump a generation that each request compares when its answer comes back. An approval
// whose sign-in is already being stored still runs the callback when the controller goes
// meanwhile, so a stored sign-in always reaches the owner.
class TgLoginController final : public QObject {
    Q_OBJECT

public:
    using ApprovedCallback = std::function<QCoro::Task<>()>;

    // A periodic timer; destroying it cancels it. The default runs on QTimer; tests step time.
    class Timer {
    public:
        virtual ~Timer() = default;
    };
    using TimerFactory
        = std::function<std::unique_ptr<Timer>(std::chrono::milliseconds interval, std::function<void()> onTick)>;
    // The default timer, on QTimer.
    static std::unique_ptr<Timer> qtTimer(std::chrono::milliseconds interval, std::function<void()> onTick);

    static constexpr std::chrono::milliseconds pollInterval {2000};
    static constexpr std::chrono::milliseconds countdownInterval {1000};

    TgLoginController(V2BoardApi api, ApprovedCallback onApproved, QObject* parent = nullptr);
    TgLoginController(V2BoardApi api, ApprovedCallback onApproved, TimerFactory timers, QObject* parent = nullptr);
    ~TgLoginController() override;
    Q_DISABLE_COPY_MOVE(TgLoginController)

    TgLoginPlatform platform() const { return platform_; }
    TgLoginState state() const { return state_; }
    const std::optional<TgLoginSession>& session() const { return session_; }
    int remainingSeconds() const { return remainingSeconds_; }
    // The panel's refusal of the session request; none for other failures.
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // The last poll failed for a network reason (the session goes on).
    bool networkIssue() const { return networkIssue_; }
    // After an approval: false when the secure store could not keep the sign-in (it lives in
    // memory for this run).
    bool signInKept() const { return signInKept_; }

    // Begins a new session, abandoning any earlier one. Never fails.
    QCoro::Task<> start();
    // One poll of the pending session; does nothing while another poll runs. Never fails.
    QCoro::Task<> pollOnce();
    // One countdown step of the pending session.
    void tick();
    // Polls at once when a session is pending (back in the foreground), without waiting.
    void resume();
    // Ends the controller for good: no further change is announced.
    void dispose();

signals:
    void changed();

private:
    void startTimers();
    void stopTimers();
    void finish(TgLoginState state);
    void notify();

    V2BoardApi api_;
    TgLoginPlatform platform_ = TgLoginPlatform::windows;
    ApprovedCallback onApproved_;
    TimerFactory timers_;
    TgLoginState state_ = TgLoginState::idle;
    std::optional<TgLoginSession> session_;
    int remainingSeconds_ = 0;
    std::optional<QString> errorMessage_;
    bool networkIssue_ = false;
    std::unique_ptr<Timer> pollTimer_;
    std::unique_ptr<Timer> countdownTimer_;
    bool polling_ = false;
    bool disposed_ = false;
    bool signInKept_ = true;
    int generation_ = 0;
};
