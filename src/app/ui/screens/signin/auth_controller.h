#pragma once

#include "core/async.h"
#include "panel/credential_store.h"
#include "panel/tg_login_controller.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Page modes of the sign-in screen.
enum class AuthMode { login, registration, reset };

// What the sign-in screen does, without its widgets: the mode and tabs, the five field texts, the
// remember-password switch, the status line, the code request with its 60 s countdown, and the
// submission of every form. Every successful sign-in stores the panel's token and auth data (or,
// when the secure store cannot take them, holds them in memory and says so) and then runs the
// sign-in callback, also when the screen went meanwhile (the callback's owner guards
// itself); everything else a late answer would change on screen is dropped. Emits changed()
// after every visible change.
class AuthController final : public QObject {
    Q_OBJECT

public:
    using Timer = TgLoginController::Timer;
    using TimerFactory = TgLoginController::TimerFactory;

    struct Options {
        // Null members: the program's own (the panel client over the stored sign-in, the secure
        // store, QTimer, the event loop).
        std::optional<V2BoardApi> api;
        std::optional<CredentialStore> credentials;
        TimerFactory timers;
        async::Wait wait;
    };

    // The status line: a text, or one of the two notices of the message set.
    struct Status {
        enum class Kind { text, codeSent, passwordReset };
        Kind kind = Kind::text;
        QString text;
        friend bool operator==(const Status&, const Status&) = default;
    };

    // The send-code control.
    enum class SendControl { sending, counting, send };

    static constexpr int countdownStart = 60;
    static constexpr std::chrono::milliseconds successPause {100};
    // How long the screen tells that the sign-in could not be kept before the shell opens.
    static constexpr std::chrono::milliseconds notKeptPause {2500};

    explicit AuthController(std::function<void()> onLoginSuccess, QObject* parent = nullptr);
    AuthController(std::function<void()> onLoginSuccess, Options options, QObject* parent = nullptr);
    ~AuthController() override;
    Q_DISABLE_COPY_MOVE(AuthController)

    AuthMode mode() const { return mode_; }
    bool codeLogin() const { return codeLogin_; }
    bool tgLogin() const { return tgLogin_; }
    bool loading() const { return loading_; }
    bool sendingCode() const { return sendingCode_; }
    int countdownSeconds() const { return countdownSeconds_; }
    bool rememberPassword() const { return rememberPassword_; }
    const std::optional<Status>& status() const { return status_; }
    SendControl sendControl() const;
    // The e-mail-code sign-in form is the one shown.
    bool showsCodeLogin() const { return mode_ == AuthMode::login && codeLogin_ && !tgLogin_; }
    // The Telegram panel takes the form's place.
    bool showsTelegram() const { return mode_ == AuthMode::login && tgLogin_; }

    // The fields as typed. The screen keeps them in step; one set of texts serves every form.
    QString identifier() const { return identifier_; }
    QString password() const { return password_; }
    QString invite() const { return invite_; }
    QString code() const { return code_; }
    QString newPassword() const { return newPassword_; }
    void setIdentifier(const QString& text) { identifier_ = text; }
    void setPassword(const QString& text) { password_ = text; }
    void setInvite(const QString& text) { invite_ = text; }
    void setCode(const QString& text) { code_ = text; }
    void setNewPassword(const QString& text) { newPassword_ = text; }

    // Only the mode changes: tabs, fields, status line and running requests stay.
    void setMode(AuthMode mode);
    void setCodeLogin(bool codeLogin);
    void setTgLogin();
    void toggleRememberPassword();
    // A text on the status line (the gate's reason for showing the screen).
    void showStatus(const QString& text);

    // Fills the switch, and the e-mail and password fields that are still empty, from the saved
    // pair; emits fieldsFilled() when it put text into a field.
    QCoro::Task<> loadSavedCredentials();
    // The form's main button. Never fails.
    QCoro::Task<> submit();
    // The send-code control. Never fails.
    QCoro::Task<> sendVerify();
    void startCountdown();
    // One countdown step.
    void tick();

    // The status text of a sign-in that goes on although the secure store could not keep it.
    static QString signInNotKeptText();

signals:
    void changed();
    void fieldsFilled();

private:
    // The form as it was when submitted.
    struct Submission {
        AuthMode mode = AuthMode::login;
        bool codeFlow = false;
        bool passwordFlow = false;
        bool remember = true;
        QString identifier, password, invite, code, newPassword;
    };

    void setStatus(std::optional<Status> status);
    // Sends the form and, on a sign-in, keeps it and runs the callback; true for a password reset.
    // Fails with the text to show.
    QCoro::Task<bool> send(QPointer<AuthController> self, Submission form);

    std::function<void()> onLoginSuccess_;
    V2BoardApi api_;
    CredentialStore credentials_;
    TimerFactory timers_;
    async::Wait wait_;

    QString identifier_;
    QString password_;
    QString invite_;
    QString code_;
    QString newPassword_;
    bool rememberPassword_ = true;
    AuthMode mode_ = AuthMode::login;
    bool codeLogin_ = false;
    bool tgLogin_ = false;
    bool loading_ = false;
    std::optional<Status> status_;
    int countdownSeconds_ = 0;
    bool sendingCode_ = false;
    std::unique_ptr<Timer> countdownTimer_;
};
