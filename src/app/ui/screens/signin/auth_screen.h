#pragma once

#include "ui/screens/signin/auth_controller.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class ActionButton;
class AnimatedSize;
class BrandBackground;
class CheckBox;
class LoginInfoPanel;
class QGraphicsOpacityEffect;
class QLabel;
class QSpacerItem;
class QVariantAnimation;
class QVBoxLayout;
class StyledLabel;
class TelegramLoginPanel;
class TextButton;
class TvField;
class TvTap;

// The page shown while nobody is signed in: sign-in with a password, an e-mail code or Telegram,
// registration and password reset, beside the information panel. Its logic is AuthController's;
// the page draws its state and keeps the field texts in step with it.
class AuthScreen final : public QWidget {
    Q_OBJECT

public:
    explicit AuthScreen(std::function<void()> onLoginSuccess, QWidget* parent = nullptr);
    AuthScreen(std::function<void()> onLoginSuccess, AuthController::Options options, QWidget* parent = nullptr);

    AuthController& controller() const { return *controller_; }
    TelegramLoginPanel* telegramPanel() const;
    // The background is still fading in.
    bool entering() const;
    // The card, the logo or the title is still moving to its new mode, tab or window height.
    bool animating() const;

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TabChip;
    class TabRow;

    void build();
    void refresh();
    void retranslate();
    void updateSendControl();
    void applyFields();
    void setModeAnimated(AuthMode mode);
    void applyCompactness(qreal compactness);
    void followMotion(bool enabled);
    void fitSpacers();

    AuthController* controller_;
    std::function<void()> onLoginSuccess_;
    BrandBackground* background_ = nullptr;
    QGraphicsOpacityEffect* fade_ = nullptr;
    QVariantAnimation* enter_ = nullptr;
    QLabel* logo_ = nullptr;
    QImage logoImage_;
    QSpacerItem* topSpacer_ = nullptr;
    QSpacerItem* midSpacer_ = nullptr;
    QSpacerItem* titleSpacer_ = nullptr;
    QSpacerItem* bottomSpacer_ = nullptr;
    bool compact_ = false;
    // 0 for the full logo and spacers, 1 for the compact ones; in between while they change.
    qreal compactness_ = 0;
    int spacing_ = 48;
    QVariantAnimation* compactAnimation_ = nullptr;
    AnimatedSize* cardContent_ = nullptr;
    QWidget* column_ = nullptr;
    StyledLabel* title_ = nullptr;
    QWidget* card_ = nullptr;
    TabRow* tabs_ = nullptr;
    TabChip* tabPassword_ = nullptr;
    TabChip* tabCode_ = nullptr;
    TabChip* tabTelegram_ = nullptr;
    QWidget* form_ = nullptr;
    QVBoxLayout* cardLayout_ = nullptr;
    QPointer<TelegramLoginPanel> telegram_;
    TvField* identifier_ = nullptr;
    TvField* invite_ = nullptr;
    TvField* code_ = nullptr;
    TvField* password_ = nullptr;
    TvField* newPassword_ = nullptr;
    TvTap* sendControl_ = nullptr;
    std::optional<std::pair<AuthController::SendControl, int>> sendShown_;
    CheckBox* remember_ = nullptr;
    StyledLabel* status_ = nullptr;
    ActionButton* submit_ = nullptr;
    TextButton* switchLink_ = nullptr;
    QWidget* linkDivider_ = nullptr;
    TextButton* forgotLink_ = nullptr;
    TextButton* backLink_ = nullptr;
    QLabel* switchPrompt_ = nullptr;
    LoginInfoPanel* info_ = nullptr;
    std::optional<AuthMode> shownMode_;
    std::optional<bool> shownCodeForm_;
};
