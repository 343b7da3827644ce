#pragma once

#include "ui/support/shell_status.h"

#include <QWidget>

#include <functional>

class AccountController;
class QLabel;
class QScrollBar;
class QStackedWidget;
class QVBoxLayout;
class StatusDot;

// The account tab: the connection state the shell hands over, the finance and promotion centres,
// the subscription with its traffic, e-mail and balance, the links (support chat, account security,
// TV pairing, language, terms, privacy, about), signing out and the version. The shell hands its
// values in at every build of the tab; a new refresh key reloads past the caches, and so does
// closing a money page opened from here. The traffic and expiry reminders are checked after each
// result shown.
class AccountScreen final : public QWidget {
    Q_OBJECT

public:
    struct Values {
        QString statusText;
        ShellStatus status = ShellStatus::disconnected;
        int refreshKey = 0;
    };

    // `onLogout`: the sign-in gate's sign-out handler, run after the stored sign-in is cleared.
    AccountScreen(std::function<void()> onLogout, Values values, QWidget* parent = nullptr);

    AccountController* controller() const { return controller_; }
    const Values& values() const { return values_; }
    void setValues(const Values& values);
    // The connection line as shown.
    QString connectionText() const;

    void openFinanceCenter();
    void openPromotionCenter();
    void openSupportChat();
    void openSecurity();
    void openTvPairing();
    void openTerms();
    void openPrivacy();
    void showAbout();
    // Clears the stored sign-in, then runs onLogout while the page still exists.
    void logout();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void rebuild();
    void showConnection();
    void checkReminders();
    void keepScrolledTo(QScrollBar* bar, int value);
    QWidget* buildList();
    QWidget* buildConnectionCard();
    QWidget* buildCenters();
    QWidget* buildSubscriptionCard();
    QWidget* buildInfoCard();
    QWidget* buildLinksCard();
    QWidget* buildLogoutCard();
    void buildErrorView();

    std::function<void()> onLogout_;
    Values values_;
    AccountController* controller_;
    QStackedWidget* stack_;
    QWidget* waiting_;
    QWidget* reloading_;
    QWidget* failure_;
    QWidget* listPage_;
    QVBoxLayout* listHolder_;
    QWidget* list_ = nullptr;
    StatusDot* dot_ = nullptr;
    QLabel* connection_ = nullptr;
    quint64 shownSerial_ = 0;
    bool remindersRunning_ = false;
};
