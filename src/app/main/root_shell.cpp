/*
 * Builds the signed-in window and keeps it in step with its controller. The outer stack shows the
 * loader at index 0 until start-up ends, then the rail and page stack at index 1. Rail presses
 * reach showTab or a row's action; every controller change runs sync, which copies the values to
 * the dashboard and then emits changed. Tab numbers are positions in tabRows_, slots_ and pages_
 * alike, so the three must keep one order, and the ShellTab values must match it.
 */
#include "main/root_shell.h"

#include "core/async.h"
#include "main/shell_controller.h"
#include "ui/kit/navigator.h"
#include "ui/kit/page_stack.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/home/home_dashboard.h"
#include "ui/screens/plans/orders_screen.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/screens/shell/desktop_nav.h"
#include "ui/widgets/brand_background.h"
#include "ui/widgets/velor_loader.h"

#include <QCoroTask>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

RootShell::RootShell(std::function<void()> onLogout, QWidget* parent)
    : QWidget(parent)
    , onLogout_(std::move(onLogout))
    , controller_(new ShellController(ShellController::programServices(), this))
    , outer_(new FramelessStack(this))
    , pages_(new FramelessStack)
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
    QList<DesktopNav::Row> rail;
    for (const RailRow& railRow : railRows()) {
        DesktopNav::Row entry {railRow.key, railRow.icon, railRow.label, railRow.tab(), {}};
        if (railRow.tab()) {
            const int tab = int(tabRows_.size());
            tabRows_ << &railRow;
            entry.onTap = [this, tab] { showTab(tab); };
        } else {
            // The callbacks and tabRows_ keep the row's address, not a copy, so the rows
            // railRows() gives must outlive the shell.
            entry.onTap = [this, &railRow] { railRow.run(*this); };
        }
        rail << entry;
    }
    nav_ = new DesktopNav(rail);
    row->addWidget(nav_);
    auto* content = new BrandBackground(QStringLiteral("bg_main"), 0.3);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 60, 0, 0);
    contentLayout->addWidget(pages_);
    row->addWidget(content, 1);
    outer_->addWidget(main);

    // One slot per tab; the first tab's page is built at once, the others on their first visit,
    // and kept from then on.
    for (qsizetype i = 0; i < tabRows_.size(); ++i) {
        // home_ and nav_ are set by now, so the first makeTab can reach them through the shell.
        // Slot 0 holds a real page, matching visited_, which starts with 0; the empty widgets only
        // hold the other indexes.
        slots_ << (i == 0 ? tabRows_[0]->makeTab(*this) : new QWidget);
        pages_->addWidget(slots_.last());
    }
    pagesOpacity_->setOpacity(1.0);
    pages_->setGraphicsEffect(pagesOpacity_);
    pagesOpacity_->setEnabled(false);
    dip_->setDuration(180);
    dip_->setEasingCurve(QEasingCurve::OutCubic);
    connect(dip_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& v) { pagesOpacity_->setOpacity(v.toReal()); });
    // stop() does not emit finished, so this handler runs only when a dip reaches its end value,
    // and the effect stays on while one dip replaces another.
    connect(dip_, &QVariantAnimation::finished, this, [this] {
        // No effect while opaque: a page under an effect is drawn off-screen first.
        pagesOpacity_->setEnabled(pagesOpacity_->opacity() < 1.0);
    });

    home_->setOnToggle(
        [this] { async::fireAndForget(controller_->toggleConnection(), QStringLiteral("[RootShell]")); });
    home_->setOnPickNode([this] { open("nav-nodes"); });
    home_->setOnProxySettings([this] { openProxySettings(); });
    connect(controller_, &ShellController::changed, this, [this] { sync(); });
    // The status line is one short line; the message says why in full and what to do.
    connect(controller_, &ShellController::connectFailed, this, [this] {
        const QString text = controller_->connectFailureMessage();
        if (!text.isEmpty())
            if (SnackBarHost* bars = SnackBarHost::of(this))
                bars->showMessage(text, std::chrono::milliseconds(6000), SnackBarHost::Kind::error);
    });
    // Picks the loader before start(), whose tasks may emit changed at once; the connections above
    // must be in place by then.
    sync();
    controller_->start();
}

RootShell::~RootShell() = default;

QWidget* RootShell::page(ShellTab tab) const
{
    return visited_.contains(int(tab)) ? slots_.value(int(tab)) : nullptr;
}

void RootShell::open(const char* key)
{
    for (const RailRow& row : railRows()) {
        if (qstrcmp(row.key, key) != 0)
            continue;
        // indexOf compares addresses, so railRows() must give the same storage on each call as it
        // did in the constructor. A key that matches no row does nothing.
        if (row.tab())
            showTab(int(tabRows_.indexOf(&row)));
        else
            row.run(*this);
        return;
    }
}

// Swaps a placeholder for the real page without moving the other tabs. For tab 1 of three,
// inserting gives 0, new, old, 2 and removing gives 0, new, 2.
void RootShell::buildPage(int tab)
{
    QWidget* built = tabRows_[tab]->makeTab(*this);
    QWidget* old = slots_[tab];
    pages_->insertWidget(tab, built);
    pages_->removeWidget(old);
    old->deleteLater();
    slots_[tab] = built;
}

// Starts fading the current page out, swaps pages 50 ms later and fades the new one in. The swap
// cuts the 180 ms fade short: OutCubic at 50/180 is about 0.62, so from 1.0 the opacity has fallen
// to about 0.38 and rises from there. Until the swap, currentTab() still gives the old tab and
// switching() is true.
void RootShell::showTab(int tab)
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
        if (!self->visited_.contains(tab)) {
            self->visited_.insert(tab);
            self->buildPage(tab);
        }
        self->currentTab_ = tab;
        self->switching_ = false;
        self->pages_->setCurrentIndex(tab);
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
}

// Goes to the first tab without the dip. No buildPage is needed, as the constructor has already
// built that page.
void RootShell::handlePaid()
{
    raiseAccountRefresh();
    currentTab_ = int(ShellTab::connection);
    pages_->setCurrentIndex(currentTab_);
    nav_->setSelectedTab(currentTab_);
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
    // The lambda captures nothing and takes its values as parameters, because the coroutine frame
    // keeps parameters, while captures would die with the lambda when openCheckout returns. The
    // refresh follows every close, paid or not, so a paid order raises the key here as well as in
    // handlePaid.
    auto run = [](QPointer<RootShell> self, QPointer<Navigator> nav, QWidget* page) -> QCoro::Task<> {
        co_await nav->push<bool>(
            page, PageTransition::fadeSlide(QPointF(0, 0.04), std::chrono::milliseconds(300), QEasingCurve::OutCubic));
        if (self)
            self->raiseAccountRefresh();
    };
    async::fireAndForget(run(self, QPointer<Navigator>(nav), page), QStringLiteral("[RootShell]"));
}

void RootShell::openProxySettings()
{
    if (Navigator* nav = Navigator::of(this))
        async::fireAndForget(nav->push(new RoutingSettingsScreen), QStringLiteral("[RootShell]"));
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
        // notices() is none when the start-up load failed, and then the dashboard is asked to
        // fetch them itself. The request is repeated on each sync after start-up.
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
    emit changed();
}
