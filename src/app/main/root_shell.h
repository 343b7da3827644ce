#pragma once

#include "ui/screens/account/account_screen.h"
#include "ui/screens/shell/desktop_nav.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <chrono>
#include <functional>

class HomeDashboard;
class Plan;
class QGraphicsOpacityEffect;
class QStackedWidget;
class QVariantAnimation;
class ShellController;

// The main window's content while signed in: the loader while the shell starts, then the
// navigation rail beside the page stack (home, plans, account), each page built on its first
// visit and kept. The logic lives in the shell's controller; `onLogout` is the sign-in gate's
// sign-out handler, passed on to the account page.
class RootShell final : public QWidget {
    Q_OBJECT

public:
    explicit RootShell(std::function<void()> onLogout = {}, QWidget* parent = nullptr);
    ~RootShell() override;

    ShellController& controller() const { return *controller_; }
    HomeDashboard* home() const { return home_; }
    DesktopNav* nav() const { return nav_; }
    ShellTab currentTab() const { return currentTab_; }
    bool switching() const { return switching_; }
    int accountRefreshKey() const { return accountRefreshKey_; }
    // The page of `tab`; none while it has not been visited.
    QWidget* page(ShellTab tab) const;

    void switchTab(ShellTab tab);
    void showNodePicker();
    void showSpeedTest();
    void openProxySettings();
    void openInvite();
    void openBrowser();
    void openVideo();
    void handlePaid();
    // The checkout route: the order page for `plan` above the shell; "去选择" closes it and a paid
    // order runs handlePaid. The account refresh is raised when it closes.
    void openCheckout(const Plan& plan);
    // How long the order pages wait between checks of an order (tests shorten it).
    void setOrderPollInterval(std::chrono::milliseconds interval) { orderPollInterval_ = interval; }

signals:
    // The account page reloads its data when this changes.
    void accountRefreshKeyChanged(int key);

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void raiseAccountRefresh();
    void buildPage(ShellTab tab);
    void pushBrowser(std::optional<QString> url);
    AccountScreen::Values accountValues() const;

    std::function<void()> onLogout_;
    ShellController* controller_;
    QStackedWidget* outer_;
    DesktopNav* nav_;
    QStackedWidget* pages_;
    QGraphicsOpacityEffect* pagesOpacity_;
    QVariantAnimation* dip_;
    HomeDashboard* home_;
    QList<QWidget*> slots_;
    ShellTab currentTab_ = ShellTab::connection;
    bool switching_ = false;
    QSet<ShellTab> visited_ {ShellTab::connection};
    int accountRefreshKey_ = 0;
    std::chrono::milliseconds orderPollInterval_ {std::chrono::seconds(1)};
    QPointer<AccountScreen> account_;
};
