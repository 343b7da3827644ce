#include "main/rail_row.h"

#include "core/async.h"
#include "core/call_result.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "main/root_shell.h"
#include "main/shell_controller.h"
#include "panel/client_links_service.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/browser/browser_screen.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/nodes/speed_test_dialog.h"
#include "ui/screens/plans/orders_screen.h"
#include "ui/screens/plans/plans_screen.h"
#include "ui/widgets/dialog_frame.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <optional>
#include <string_view>

namespace {

void pushBrowser(RootShell& shell, std::optional<QString> url)
{
    if (Navigator* nav = Navigator::of(&shell))
        async::fireAndForget(nav->push(new BrowserScreen(std::move(url))), QStringLiteral("[RootShell]"));
}

void openInvite(RootShell& shell)
{
    if (Navigator* nav = Navigator::of(&shell))
        async::fireAndForget(nav->push(new InviteScreen), QStringLiteral("[RootShell]"));
}

QWidget* makePlans(RootShell& shell)
{
    QPointer<RootShell> self(&shell);
    // Paid and started: home, with the account refreshed; no second order page.
    auto* plans = new PlansScreen([self](const Plan&) {
        if (self)
            self->handlePaid();
    });
    plans->setOnRedeemed([self] {
        if (self)
            self->raiseAccountRefresh();
    });
    plans->setOrderPageFactory([self](const Plan& plan) -> QWidget* {
        if (!self)
            return nullptr;
        // A payment changes the account even when the person then leaves by back.
        return new OrdersScreen(
            plan, {},
            [self] {
                if (self)
                    self->raiseAccountRefresh();
            },
            self->orderPollInterval());
    });
    return plans;
}

AccountScreen::Values accountValues(const RootShell& shell)
{
    return {shell.controller().statusText(), shell.controller().status(), shell.accountRefreshKey()};
}

QWidget* makeAccount(RootShell& shell)
{
    auto* account = new AccountScreen(shell.onLogout(), accountValues(shell));
    account->setObjectName(QStringLiteral("page-account"));
    const auto update = [account, &shell] { account->setValues(accountValues(shell)); };
    QObject::connect(&shell, &RootShell::changed, account, update);
    QObject::connect(&shell, &RootShell::accountRefreshKeyChanged, account, update);
    return account;
}

void showNodePicker(RootShell& shell)
{
    if (shell.controller().isBusy())
        return;
    QPointer<ShellController> controller(&shell.controller());
    async::fireAndForget(NodePickerSheet::open(&shell,
                             [controller](ServerNodePtr node) {
                                 if (controller)
                                     async::fireAndForget(
                                         controller->connectNode(std::move(node)), QStringLiteral("[RootShell]"));
                             }),
        QStringLiteral("[RootShell]"));
}

void showSpeedTest(RootShell& shell)
{
    OverlayHost* host = OverlayHost::of(&shell);
    if (!host)
        return;
    QPointer<ShellController> controller(&shell.controller());
    auto* dialog = new SpeedTestDialog([controller](ServerNodePtr node) {
        if (controller)
            async::fireAndForget(controller->connectNode(std::move(node)), QStringLiteral("[RootShell]"));
    });
    async::fireAndForget(host->open(dialog, DialogFrame::options()), QStringLiteral("[RootShell]"));
}

void openBrowser(RootShell& shell)
{
    QPointer<RootShell> self(&shell);
    QCoro::connect(resolveAnnouncementUrl(), &shell, [self](const std::optional<QString>& url) {
        if (self)
            pushBrowser(*self, url);
    });
}

void openVideo(RootShell& shell)
{
    QPointer<RootShell> self(&shell);
    auto run = [](QPointer<RootShell> self) -> QCoro::Task<> {
        co_await settle(QStringLiteral("[RootShell]"),
            async::withTimeout(ClientLinksService::instance().refresh(), std::chrono::milliseconds(5000)));
        const ClientLinks links = co_await ClientLinksService::instance().cached();
        if (self)
            pushBrowser(*self, links.videoUrl);
    };
    async::fireAndForget(run(self), QStringLiteral("[RootShell]"));
}

constexpr RailRow rows[] = {
    {.key = "nav-connection",
        .icon = AppIcon::powerSettingsNew,
        .label
        = [](const AppLocalizations* m) { return msg(m, &AppLocalizations::navConnection, l10n::tr(u"连接控制")); },
        .makeTab = [](RootShell& shell) -> QWidget* { return shell.home(); }},
    {.key = "nav-nodes",
        .icon = AppIcon::hub,
        .label = [](const AppLocalizations*) { return l10n::tr(u"节点管理"); },
        .run = showNodePicker},
    {.key = "nav-speedtest",
        .icon = AppIcon::speed,
        .label = [](const AppLocalizations*) { return l10n::tr(u"测速"); },
        .run = showSpeedTest},
    {.key = "nav-plans",
        .icon = AppIcon::cardGiftcard,
        .label = [](const AppLocalizations* m) { return msg(m, &AppLocalizations::navPlans, l10n::tr(u"订阅方案")); },
        .makeTab = makePlans},
    {.key = "nav-account",
        .icon = AppIcon::accountCircle,
        .label = [](const AppLocalizations* m) { return msg(m, &AppLocalizations::navAccount, l10n::tr(u"账户信息")); },
        .makeTab = makeAccount},
    {.key = "nav-invite",
        .icon = AppIcon::redeem,
        .label = [](const AppLocalizations*) { return l10n::tr(u"邀请好友"); },
        .run = openInvite},
    {.key = "nav-browser",
        .icon = AppIcon::campaign,
        .label = [](const AppLocalizations*) { return l10n::tr(u"公告 / 浏览器"); },
        .run = openBrowser},
    {.key = "nav-video",
        .icon = AppIcon::ondemandVideo,
        .label = [](const AppLocalizations*) { return l10n::tr(u"视频"); },
        .run = openVideo},
};

// The tab of a key, counting tab rows from the top; -1 for an action or no row.
constexpr int tabOf(std::string_view key)
{
    int tab = 0;
    for (const RailRow& row : rows) {
        if (std::string_view(row.key) == key)
            return row.makeTab ? tab : -1;
        if (row.makeTab)
            ++tab;
    }
    return -1;
}

// Code and tests select the tabs by these names.
static_assert(tabOf("nav-connection") == int(ShellTab::connection));
static_assert(tabOf("nav-plans") == int(ShellTab::plans));
static_assert(tabOf("nav-account") == int(ShellTab::account));

} // namespace

std::span<const RailRow> railRows()
{
    return rows;
}
