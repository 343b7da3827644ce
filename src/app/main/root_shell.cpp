#include "main/root_shell.h"

#include "core/async.h"
#include "core/errors.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "main/shell_controller.h"
#include "panel/client_links_service.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/browser/browser_screen.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/invite/invite_screen.h"
#include "ui/screens/nodes/node_picker_sheet.h"
#include "ui/screens/nodes/speed_test_dialog.h"
#include "ui/screens/plans/orders_screen.h"
#include "ui/screens/plans/plans_screen.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/screens/shell/desktop_nav.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/velor_loader.h"

#include <QCoroTask>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

RootShell::RootShell(std::function<void()> onLogout, QWidget* parent)
    : QWidget(parent)
    , onLogout_(std::move(onLogout))
    , controller_(new ShellController(ShellController::programServices(), this))
    , outer_(new QStackedWidget(this))
    , pages_(new QStackedWidget)
    , pagesOpacity_(new QGraphicsOpacityEffect(pages_))
    , dip_(new QVariantAnimation(this))
    , home_(new HomeDashboard)
{
    setObjectName(QStringLiteral("root-shell"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(outer_);

    auto* loading = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading);
    loadingLayout->addWidget(new VelorLoader(40, std::nullopt, false), 0, Qt::AlignCenter);
    outer_->addWidget(loading);

    auto* main = new QWidget;
    auto* row = new QHBoxLayout(main);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    DesktopNav::Callbacks nav;
    nav.onTab = [this](ShellTab tab) { switchTab(tab); };
    nav.onNodes = [this] { showNodePicker(); };
    nav.onSpeedTest = [this] { showSpeedTest(); };
    nav.onInvite = [this] { openInvite(); };
    nav.onBrowser = [this] { openBrowser(); };
    nav.onVideo = [this] { openVideo(); };
    nav_ = new DesktopNav(nav);
    row->addWidget(nav_);
    auto* content = new BrandBackground(QStringLiteral("bg_main"), 0.3);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 60, 0, 0);
    contentLayout->addWidget(pages_);
    row->addWidget(content, 1);
    outer_->addWidget(main);

    // Three slots; a page is built on its first visit and kept from then on.
    slots_ = {home_, new QWidget, new QWidget};
    for (QWidget* slot : slots_)
        pages_->addWidget(slot);
    pagesOpacity_->setOpacity(1.0);
    pages_->setGraphicsEffect(pagesOpacity_);
    pagesOpacity_->setEnabled(false);
    dip_->setDuration(180);
    dip_->setEasingCurve(QEasingCurve::OutCubic);
    connect(dip_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { pagesOpacity_->setOpacity(v.toReal()); });
    connect(dip_, &QVariantAnimation::finished, this, [this] {
        // No effect while opaque: a page under an effect is drawn off-screen first.
        pagesOpacity_->setEnabled(pagesOpacity_->opacity() < 1.0);
    });

    home_->setOnToggle(
        [this] { async::fireAndForget(controller_->toggleConnection(), QStringLiteral("[RootShell]")); });
    home_->setOnPickNode([this] { showNodePicker(); });
    home_->setOnProxySettings([this] { openProxySettings(); });
    connect(controller_, &ShellController::changed, this, [this] { sync(); });
    // The status line is one short line; the message says why in full and what to do.
    connect(controller_, &ShellController::connectFailed, this, [this] {
        const QString text = controller_->connectFailureMessage();
        if (!text.isEmpty())
            if (SnackBarHost* bars = SnackBarHost::of(this))
                bars->showMessage(text, std::chrono::milliseconds(6000), SnackBarHost::Kind::error);
    });
    sync();
    controller_->start();
}

RootShell::~RootShell() = default;

QWidget* RootShell::page(ShellTab tab) const
{
    return visited_.contains(tab) ? slots_.value(int(tab)) : nullptr;
}

void RootShell::buildPage(ShellTab tab)
{
    const int index = int(tab);
    // The empty stand-in of a page not built yet has no name.
    if (tab == ShellTab::connection || !slots_[index]->objectName().isEmpty())
        return;
    QWidget* built = nullptr;
    if (tab == ShellTab::plans) {
        QPointer<RootShell> self(this);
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
                self->orderPollInterval_);
        });
        built = plans;
    } else {
        account_ = new AccountScreen(onLogout_, accountValues());
        account_->setObjectName(QStringLiteral("page-account"));
        built = account_;
    }
    QWidget* old = slots_[index];
    pages_->insertWidget(index, built);
    pages_->removeWidget(old);
    old->deleteLater();
    slots_[index] = built;
}

void RootShell::switchTab(ShellTab tab)
{
    if (tab == currentTab_)
        return;
    switching_ = true;
    pagesOpacity_->setEnabled(true);
    dip_->stop();
    dip_->setStartValue(pagesOpacity_->opacity());
    dip_->setEndValue(0.0);
    dip_->start();
    QPointer<RootShell> self(this);
    QTimer::singleShot(50, this, [self, tab] {
        if (!self)
            return;
        self->visited_.insert(tab);
        self->buildPage(tab);
        self->currentTab_ = tab;
        self->switching_ = false;
        self->pages_->setCurrentIndex(int(tab));
        self->nav_->setSelectedTab(tab);
        self->dip_->stop();
        self->dip_->setStartValue(self->pagesOpacity_->opacity());
        self->dip_->setEndValue(1.0);
        self->dip_->start();
    });
}

void RootShell::raiseAccountRefresh()
{
    ++accountRefreshKey_;
    emit accountRefreshKeyChanged(accountRefreshKey_);
    if (account_)
        account_->setValues(accountValues());
}

void RootShell::handlePaid()
{
    raiseAccountRefresh();
    currentTab_ = ShellTab::connection;
    pages_->setCurrentIndex(int(ShellTab::connection));
    nav_->setSelectedTab(ShellTab::connection);
    sync();
}

void RootShell::openCheckout(const Plan& plan)
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    QPointer<RootShell> self(this);
    auto* page = new OrdersScreen(
        plan, {},
        [self] {
            if (self)
                self->handlePaid();
        },
        orderPollInterval_);
    QPointer<OrdersScreen> opened(page);
    // "去选择" closes this route through the page's own place on the navigator.
    page->setOnSelectPlan([opened] {
        if (opened)
            if (Navigator* n = Navigator::of(opened))
                n->popPage(opened.data());
    });
    auto run = [](QPointer<RootShell> self, QPointer<Navigator> nav, QWidget* page) -> QCoro::Task<> {
        co_await nav->push<bool>(
            page, PageTransition::fadeSlide(QPointF(0, 0.04), std::chrono::milliseconds(300), QEasingCurve::OutCubic));
        if (self)
            self->raiseAccountRefresh();
    };
    async::fireAndForget(run(self, QPointer<Navigator>(nav), page), QStringLiteral("[RootShell]"));
}

void RootShell::showNodePicker()
{
    if (controller_->isBusy())
        return;
    QPointer<ShellController> controller(controller_);
    async::fireAndForget(NodePickerSheet::open(this,
                             [controller](ServerNodePtr node) {
                                 if (controller)
                                     async::fireAndForget(
                                         controller->connectNode(std::move(node)), QStringLiteral("[RootShell]"));
                             }),
        QStringLiteral("[RootShell]"));
}

void RootShell::showSpeedTest()
{
    OverlayHost* host = OverlayHost::of(this);
    if (!host)
        return;
    QPointer<ShellController> controller(controller_);
    auto* dialog = new SpeedTestDialog([controller](ServerNodePtr node) {
        if (controller)
            async::fireAndForget(controller->connectNode(std::move(node)), QStringLiteral("[RootShell]"));
    });
    async::fireAndForget(host->open(dialog, DialogFrame::options()), QStringLiteral("[RootShell]"));
}

void RootShell::openProxySettings()
{
    if (Navigator* nav = Navigator::of(this))
        async::fireAndForget(nav->push(new RoutingSettingsScreen), QStringLiteral("[RootShell]"));
}

void RootShell::openInvite()
{
    if (Navigator* nav = Navigator::of(this))
        async::fireAndForget(nav->push(new InviteScreen), QStringLiteral("[RootShell]"));
}

void RootShell::pushBrowser(std::optional<QString> url)
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    async::fireAndForget(nav->push(new BrowserScreen(std::move(url))), QStringLiteral("[RootShell]"));
}

void RootShell::openBrowser()
{
    QPointer<RootShell> self(this);
    QCoro::connect(resolveAnnouncementUrl(), this, [self](const std::optional<QString>& url) {
        if (self)
            self->pushBrowser(url);
    });
}

void RootShell::openVideo()
{
    QPointer<RootShell> self(this);
    auto run = [](QPointer<RootShell> self) -> QCoro::Task<> {
        try {
            co_await async::withTimeout(ClientLinksService::instance().refresh(), std::chrono::milliseconds(5000));
        } catch (...) {
        }
        const ClientLinks links = co_await ClientLinksService::instance().cached();
        if (self)
            self->pushBrowser(links.videoUrl);
    };
    async::fireAndForget(run(self), QStringLiteral("[RootShell]"));
}

void RootShell::changeEvent(QEvent* event)
{
    // The status line is made in the language of the moment.
    if (event->type() == QEvent::LanguageChange)
        sync();
    QWidget::changeEvent(event);
}

void RootShell::sync()
{
    outer_->setCurrentIndex(controller_->initializing() ? 0 : 1);
    // The pop-up notice waits for the page it belongs to, not the loader.
    if (!controller_->initializing()) {
        if (controller_->notices())
            home_->scheduleNoticeCheck(*controller_->notices());
        else
            home_->scheduleNoticeFetch();
    }
    HomeDashboard::Values v;
    // A failed disconnect keeps the connected look, with its line under it.
    v.isConnected = controller_->showsConnected();
    v.disconnectFailed = controller_->disconnectFailed();
    v.holdsSession = controller_->holdsSession();
    v.isBusy = controller_->isBusy() || controller_->status() == ShellStatus::connecting;
    v.statusText = controller_->statusText();
    v.nodeName = controller_->lastNodeName();
    home_->setValues(v);
    if (account_)
        account_->setValues(accountValues());
}

AccountScreen::Values RootShell::accountValues() const
{
    return {controller_->statusText(), controller_->status(), accountRefreshKey_};
}
