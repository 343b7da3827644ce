#pragma once

#include "main/rail_row.h"
#include "ui/screens/shell/desktop_nav.h"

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
// navigation rail beside the page stack, one page per tab row of the rail (`railRows`), each
// built on its first visit and kept. The logic lives in the shell's controller; `onLogout` is the
// sign-in gate's sign-out handler, for the account page.
class RootShell final : public QWidget {
    Q_OBJECT

public:
    explicit RootShell(std::function<void()> onLogout = {}, QWidget* parent = nullptr);
    ~RootShell() override;

    ShellController& controller() const { return *controller_; }
    HomeDashboard* home() const { return home_; }
    DesktopNav* nav() const { return nav_; }
    ShellTab currentTab() const { return ShellTab(currentTab_); }
    bool switching() const { return switching_; }
    int accountRefreshKey() const { return accountRefreshKey_; }
    const std::function<void()>& onLogout() const { return onLogout_; }
    // The page of `tab`; none while it has not been visited.
    QWidget* page(ShellTab tab) const;

    void switchTab(ShellTab tab) { showTab(int(tab)); }
    // What a press on the rail row `key` does: selects its tab or runs its action.
    void open(const char* key);
    void openProxySettings();
    void raiseAccountRefresh();
    void handlePaid();
    // The checkout route: the order page for `plan` above the shell; "去选择" closes it and a paid
    // order runs handlePaid. The account refresh is raised when it closes.
    void openCheckout(const Plan& plan);
    // How long the order pages wait between checks of an order (tests shorten it).
    void setOrderPollInterval(std::chrono::milliseconds interval) { orderPollInterval_ = interval; }
    std::chrono::milliseconds orderPollInterval() const { return orderPollInterval_; }

signals:
    // The account page reloads its data when this changes.
    void accountRefreshKeyChanged(int key);
    // After every change of what the pages show of the shell (its status, the language).
    void changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void showTab(int tab);
    void buildPage(int tab);

    std::function<void()> onLogout_;
    ShellController* controller_;
    QStackedWidget* outer_;
    DesktopNav* nav_;
    QStackedWidget* pages_;
    QGraphicsOpacityEffect* pagesOpacity_;
    QVariantAnimation* dip_;
    HomeDashboard* home_;
    // The tab rows of the rail and their slots in the page stack, by tab.
    QList<const RailRow*> tabRows_;
    QList<QWidget*> slots_;
    int currentTab_ = 0;
    bool switching_ = false;
    QSet<int> visited_ {0};
    int accountRefreshKey_ = 0;
    std::chrono::milliseconds orderPollInterval_ {std::chrono::seconds(1)};
};
