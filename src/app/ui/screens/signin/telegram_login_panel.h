#pragma once

#include "panel/tg_login_controller.h"
#include "panel/tg_login_session.h"
#include "panel/tg_login_types.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ActionButton;
class QrCodeView;
class QLabel;
class StyledLabel;

// Opens the messenger at the sign-in bot: the app link when there is one and the system takes
// it, else the https link. True when one of them was opened.
QCoro::Task<bool> defaultTgUrlOpener(TgLoginSession session);

// The Telegram tab of the sign-in screen: a QR code of the bot link for a phone, a button that
// opens the messenger here, the state's hint and the time left. It runs one sign-in session from
// its creation; refresh starts a new one. On approval the session stores the sign-in and `onSuccess`
// runs, whether or not the panel is still shown (its owner guards it).
class TelegramLoginPanel final : public QWidget {
    Q_OBJECT

public:
    TelegramLoginPanel(TgLoginPlatform platform, std::function<void()> onSuccess, QWidget* parent = nullptr);
    // Tests: the controller's timers.
    TelegramLoginPanel(TgLoginPlatform platform, std::function<void()> onSuccess,
        TgLoginController::TimerFactory timers, QWidget* parent = nullptr);
    ~TelegramLoginPanel() override;

    TgLoginPlatform platform() const { return platform_; }
    TgLoginController* controller() const { return controller_; }
    std::optional<QString> openError() const { return openError_; }

    // "05:00" for 300 seconds.
    static QString countdownText(int seconds);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QCoro::Task<> open();
    void retranslate();

    TgLoginPlatform platform_;
    TgLoginController* controller_ = nullptr;
    QrCodeView* qr_ = nullptr;
    StyledLabel* hint_ = nullptr;
    StyledLabel* countdown_ = nullptr;
    ActionButton* openButton_ = nullptr;
    ActionButton* refreshButton_ = nullptr;
    StyledLabel* openErrorLine_ = nullptr;
    StyledLabel* networkLine_ = nullptr;
    std::optional<QString> openError_;
    std::optional<TgLoginState> placeholderFor_;
};
