/*
 * Shows the account page as one of four stacked views: a first loader, a retry loader, an error
 * view and a scrolling list of cards. The controller's changed signal leads to sync(), which picks
 * the view and calls rebuild() when there is a new result to show or a loader has to give way.
 * rebuild() replaces the list or the error content as a whole, whereas the connection card is also
 * updated in place through setValues() and showConnection(). Taps open other pages, the support
 * chat or a dialog, and some of these ask the controller for a forced load afterwards.
 */
#include "ui/screens/account/account_screen.h"

#include "core/async.h"
#include "core/formatters.h"
#include "l10n/app_localizations.h"
#include "l10n/tr.h"
#include "panel/alert_service.h"
#include "panel/crisp_service.h"
#include "platform/folders.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/colour_fade.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/page_stack.h"
#include "ui/kit/picture_cache.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/account/account_controller.h"
#include "ui/screens/account/account_security_controller.h"
#include "ui/screens/account/account_security_screen.h"
#include "ui/screens/finance/finance_center_screen.h"
#include "ui/screens/legal/legal_page.h"
#include "ui/screens/promo/promotion_center_screen.h"
#include "ui/screens/tv/tv_login_scan_screen.h"
#include "ui/support/bound_task.h"
#include "ui/support/failure_display.h"
#include "ui/support/link_opening.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/app_icons.h"
#include "ui/theme/app_theme.h"
#include "ui/theme/theme_colors.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/animated_card.h"
#include "ui/widgets/app_version_text.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/language_row.h"
#include "ui/widgets/reminder_dialog.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/staggered_list.h"
#include "ui/widgets/text_button.h"
#include "ui/widgets/velor_loader.h"

#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

using namespace std::chrono_literals;

// The connection card's 12 px dot; its colour follows the status over 300 ms, and it glows when
// connected.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr)
        : QWidget(parent)
        , fade_(new kit::ColourFade(this, std::chrono::milliseconds(300), Theme::muted))
    {
        // The widget leaves room for the glow on every side: 12 + 2 × 8 = 28 px square, with the
        // dot itself 12 px wide in the middle.
        setFixedSize(12 + 2 * glow, 12 + 2 * glow);
    }

    // The colour the fade is heading for, not the one on screen halfway through it.
    QColor colour() const { return fade_->target(); }
    static QColor colourOf(ShellStatus status)
    {
        // There is no default case, so a compiler can warn when a status is added to the enum.
        // Disconnected leaves the switch and gets the muted colour below.
        switch (status) {
        case ShellStatus::connected:
            return Theme::success;
        case ShellStatus::connecting:
            return Theme::gold;
        case ShellStatus::error:
            return Theme::error;
        case ShellStatus::disconnected:
            break;
        }
        return Theme::muted;
    }
    void setStatus(ShellStatus status)
    {
        glowing_ = status == ShellStatus::connected;
        // The glow may change with the colour staying.
        if (!fade_->setTarget(colourOf(status)))
            update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        const QColor& shown = fade_->shown();
        if (glowing_) {
            // The gradient's radius is 6 + 8 = 14 px, so the stop at 0.5 lies 7 px from the
            // centre, just outside the 6 px dot. From there the 40 % tint fades to nothing at the
            // widget's edge.
            QRadialGradient g(c, 6 + glow);
            g.setColorAt(0.5, Theme::withOpacity(shown, 0.4));
            g.setColorAt(1.0, Theme::withOpacity(shown, 0.0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(c, 6.0 + glow, 6.0 + glow);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(shown);
        p.drawEllipse(c, 6.0, 6.0);
    }

private:
    static constexpr int glow = 8;
    kit::ColourFade* fade_;
    bool glowing_ = false;
};

namespace {

// Gaps are widgets because the list takes its entries as widgets; a layout spacing could not be
// put among them.
QWidget* gap(int height)
{
    auto* w = new QWidget;
    w->setFixedHeight(height);
    return w;
}

// An icon on a tinted rounded square (or circle).
class IconBadge final : public QWidget {
public:
    IconBadge(AppIcon icon, const QColor& colour, int size, int iconSize, bool round = false)
        : icon_(icon)
        , colour_(colour)
        , iconSize_(iconSize)
        , round_(round)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // A picture: the glow of a breathing card nearby repaints the badge with every breath,
        // and drawing the glyph looks its font up each time.
        if (kit::renewWidgetPicture(picture_, *this)) {
            QPainter p(&picture_);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Theme::withOpacity(colour_, 0.15));
            const QRectF r(rect());
            // Half the width as radius turns the square into a circle; otherwise the corners are
            // rounded by 10 px.
            const qreal radius = round_ ? r.width() / 2 : 10;
            p.drawRoundedRect(r, radius, radius);
            const QRectF glyph(
                r.center().x() - iconSize_ / 2.0, r.center().y() - iconSize_ / 2.0, iconSize_, iconSize_);
            AppIcons::paint(p, glyph, icon_, colour_);
        }
        QPainter(this).drawPixmap(0, 0, picture_);
    }

private:
    QPixmap picture_;
    AppIcon icon_;
    QColor colour_;
    int iconSize_;
    bool round_;
};

// The traffic bar: 8 px, gold on a dark track.
class TrafficBar final : public QWidget {
public:
    explicit TrafficBar(double share)
        : share_(share)
    {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    double share() const { return share_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r(rect());
        p.setBrush(Theme::deep);
        p.drawRoundedRect(r, 4, 4);
        // Nothing used leaves the bare track; without this return the minimum width below would
        // still draw a stub.
        if (share_ <= 0)
            return;
        // The gradient runs over the whole track, not just the filled part, so the lightest gold
        // is reached only by a full bar.
        QLinearGradient g(r.topLeft(), r.topRight());
        g.setColorAt(0, Theme::darkGold);
        g.setColorAt(1, Theme::lightGold);
        p.setBrush(g);
        // The filled part is at least as wide as it is high, which keeps its rounded ends in
        // shape: on a 300 px track a share of 0.01 would be 3 px and is drawn as 8.
        p.drawRoundedRect(QRectF(r.left(), r.top(), qMax(r.height(), r.width() * share_), r.height()), 4, 4);
    }

private:
    double share_;
};

// A thin line between two rows of the links card.
QWidget* divider()
{
    // A local class is enough here: it only overrides painting and has no signals or slots, which
    // moc could not handle in a local class.
    class Line final : public QWidget {
    public:
        Line() { setFixedHeight(1); }

    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::outline); }
    };
    return new Line;
}

// The dark box with the days until the traffic resets.
class ResetBox final : public QWidget {
public:
    ResetBox(const QString& text, qreal dpr)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(8);
        row->addWidget(kit::iconLabel(AppIcon::refresh, 16, Theme::gold, dpr));
        label_ = kit::textLabel(text, 13, Theme::muted);
        label_->setObjectName(QStringLiteral("account-reset-day"));
        row->addWidget(label_, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Theme::deep);
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }

private:
    QLabel* label_;
};

} // namespace

// The controller is made from values_ and not from the parameter, which has been moved from by
// then. values_ must therefore stay declared before controller_ in the class, as members are
// initialised in the order of their declaration.
AccountScreen::AccountScreen(std::function<void()> onLogout, Values values, QWidget* parent)
    : QWidget(parent)
    , onLogout_(std::move(onLogout))
    , values_(std::move(values))
    , controller_(new AccountController(UserDataService::instance(), values_.refreshKey, this))
    , stack_(new FramelessStack(this))
{
    setObjectName(QStringLiteral("account-screen"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(stack_);

    waiting_ = new QWidget;
    (new QVBoxLayout(waiting_))->addWidget(new VelorLoader(40, std::nullopt, true), 0, Qt::AlignCenter);
    stack_->addWidget(waiting_);
    reloading_ = new QWidget;
    reloading_->setObjectName(QStringLiteral("account-reloading"));
    (new QVBoxLayout(reloading_))->addWidget(new VelorLoader(40, std::nullopt, false), 0, Qt::AlignCenter);
    stack_->addWidget(reloading_);
    failure_ = new QWidget;
    failure_->setObjectName(QStringLiteral("account-error"));
    // The error view starts with an empty layout; buildErrorView() fills it, and empties it again
    // before each later use.
    new QVBoxLayout(failure_);
    stack_->addWidget(failure_);
    listPage_ = new QWidget;
    listHolder_ = new QVBoxLayout(listPage_);
    listHolder_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(listPage_);

    // Connected before the first load starts, so that a change raised at its very beginning is not
    // missed.
    connect(controller_, &AccountController::changed, this, &AccountScreen::sync);
    // Made after a payment was raised: the cached figures may be from before it.
    async::fireAndForget(controller_->load(values_.refreshKey > 0), QStringLiteral("[Account]"));
    // Picks the first view without waiting for a signal; as long as there is neither data nor a
    // failure, that is the loader.
    sync();
}

// The values are stored first because showConnection() reads them from the member. A new status
// touches only the dot and its label; whether the page data is loaded again is left to the
// controller, which compares the refresh counter.
void AccountScreen::setValues(const Values& values)
{
    values_ = values;
    showConnection();
    controller_->setRefreshKey(values_.refreshKey);
}

QString AccountScreen::connectionText() const
{
    return AccountController::connectionLabel(values_.statusText, values_.status, AppLocalizations::of(this));
}

// The label and the dot do not exist until the first list is built. A status that arrives earlier
// is not lost: it stays in values_, and buildConnectionCard() calls this method once it has made
// them.
void AccountScreen::showConnection()
{
    if (connection_)
        connection_->setText(connectionText());
    if (dot_)
        dot_->setStatus(values_.status);
}

void AccountScreen::changeEvent(QEvent* event)
{
    // Texts are fixed when the widgets are made, so a new language means building the current list
    // or error view again. Before the first result rebuild() finds nothing to build and returns.
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

// The order of the checks matters. A retry still holds the failure it started from, so the retry
// loader has to be considered before any result, and the first loader applies only while there is
// no result at all.
void AccountScreen::sync()
{
    if (controller_->reloading()) {
        stack_->setCurrentWidget(reloading_);
        return;
    }
    if (!controller_->data() && !controller_->failure()) {
        stack_->setCurrentWidget(waiting_);
        return;
    }
    // A change that brings no new result must not build the page again. When a loader is in front
    // the page is built even with the same serial, or the loader would stay there for good.
    if (shownSerial_ == controller_->resultSerial() && stack_->currentWidget() != reloading_
        && stack_->currentWidget() != waiting_)
        return;
    shownSerial_ = controller_->resultSerial();
    rebuild();
}

// A failure takes precedence over data. Both builders read the controller's current result, so
// this method can be called at any time, also without a new result, as the language change does.
void AccountScreen::rebuild()
{
    if (controller_->failure()) {
        buildErrorView();
        stack_->setCurrentWidget(failure_);
        return;
    }
    if (!controller_->data())
        return;
    // A new language or a reload builds the list again; the person stays where they were in it.
    int scrolled = 0;
    if (list_) {
        // The position has to be read before the old list is given up; a first list starts at the
        // top.
        scrolled = static_cast<QScrollArea*>(list_)->verticalScrollBar()->value();
        // Deleted later, not at once: the call can come from within an event handler of a widget
        // inside this very list.
        list_->deleteLater();
    }
    auto* list = static_cast<QScrollArea*>(buildList());
    list_ = list;
    listHolder_->addWidget(list_);
    stack_->setCurrentWidget(listPage_);
    if (scrolled > 0)
        keepScrolledTo(list->verticalScrollBar(), scrolled);
    // Once the list is on screen, as a person would see the reminder over it.
    QTimer::singleShot(0, this, [this] { checkReminders(); });
}

// Puts the scroll bar back to an earlier value, at once if its range allows it and otherwise as
// soon as the layout has made the range large enough.
void AccountScreen::keepScrolledTo(QScrollBar* bar, int value)
{
    // The new list has its full range only once it is laid out.
    bar->setValue(value);
    // QScrollBar clamps a value to its range, so reading back the same value means the range was
    // already sufficient.
    if (bar->value() == value)
        return;
    // The handle is shared because the slot has to disconnect itself, and the connection it needs
    // for that exists only after the lambda has been made and copied into it.
    auto settled = std::make_shared<QMetaObject::Connection>();
    *settled = connect(bar, &QScrollBar::rangeChanged, bar, [bar, value, settled](int, int max) {
        // For a wanted value of 600, a range up to 200 scrolls to 200 and keeps waiting; a later
        // range up to 900 scrolls to 600 and ends the connection, so the person's own scrolling is
        // not undone afterwards.
        bar->setValue(value);
        if (max >= value)
            QObject::disconnect(*settled);
    });
}

// Every list that is built schedules this check through a zero timer, so it can come while an
// earlier check is still open, or after a failure has replaced the data. Both cases end here
// quietly.
void AccountScreen::checkReminders()
{
    if (remindersRunning_ || !controller_->data())
        return;
    const auto arguments = AccountController::alertArguments(controller_->data()->subscribe);
    if (!arguments)
        return;
    remindersRunning_ = true;
    // The flag is cleared on success and on failure alike; if a failed check left it set, no later
    // one would run on this page.
    ui::runBound(
        this,
        AlertService::instance().checkAndShowAlert(
            ReminderDialog::presenterOver(this), arguments->expiredAt, arguments->transferEnable, arguments->used),
        [this](bool) { remindersRunning_ = false; }, [this](const std::exception_ptr&) { remindersRunning_ = false; });
}

namespace {
// A section title over the cards, in line with their edges rather than their glow room.
QWidget* header(const QString& title)
{
    auto* h = new SectionHeader(title);
    h->layout()->setContentsMargins(AnimatedCard::glowMargin, 0, AnimatedCard::glowMargin, 0);
    return h;
}
} // namespace

// Builds the whole page from the controller's data, which must be present; rebuild() makes sure of
// that. Titles, cards and gaps are entries of one flat list, so the distances on the page come
// from the gap widgets.
QWidget* AccountScreen::buildList()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    QList<QWidget*> entries;
    entries << header(l10n::tr(u"连接状态")) << gap(12) << buildConnectionCard() << gap(16);
    entries << header(l10n::tr(u"财务与推广")) << gap(12) << buildCenters() << gap(16);
    // The two gaps after the subscription card add up to 32 px, twice the distance after the cards
    // above it.
    entries << header(msg(loc, &AppLocalizations::accountSubscription, QStringLiteral("Subscription"))) << gap(12)
            << buildSubscriptionCard() << gap(16) << gap(16);
    entries << header(msg(loc, &AppLocalizations::accountBasicInfo, QStringLiteral("Basic Info"))) << gap(12)
            << buildInfoCard() << gap(24);
    entries << buildLinksCard() << gap(24) << buildLogoutCard() << gap(16);
    entries << new AppVersionText << gap(48);
    // rebuild() casts the returned widget to QScrollArea to reach its scroll bar, so whatever is
    // returned here has to remain a scroll area.
    auto* list = new StaggeredList(entries, 100ms, 600ms, QMargins(24, 24, 24, 0), 0);
    list->setObjectName(QStringLiteral("account-list"));
    return list;
}

QWidget* AccountScreen::buildConnectionCard()
{
    auto* body = new QWidget;
    auto* row = kit::flushRow(body, 4);
    // From here on dot_ and connection_ point into the new list; the old widgets go away with the
    // old list and are no longer updated.
    dot_ = new StatusDot;
    dot_->setObjectName(QStringLiteral("account-status-dot"));
    row->addWidget(dot_);
    connection_ = kit::textLabel(QString(), 15, Theme::text, QFont::DemiBold);
    connection_->setObjectName(QStringLiteral("account-connection"));
    row->addWidget(connection_, 1);
    // The label was made empty and the dot muted; this fills in the status that is known now.
    showConnection();
    // The dot's widget carries 8 px of glow room on its left, so with a margin of 16 the visible
    // dot sits 24 px in.
    auto* card = new AnimatedCard(body, {}, QMargins(16, 14, 20, 14));
    card->setObjectName(QStringLiteral("account-connection-card"));
    return card;
}

QWidget* AccountScreen::buildCenters()
{
    const qint64 balance = controller_->data()->user.balance();
    // Builds one of the two cards. The key names the card, and with "-title" and "-subtitle" added
    // also its labels, for example "account-finance-title".
    auto entry = [this](AppIcon icon, const QString& key, const QString& title, const QString& subtitle,
                     std::function<void()> tap) {
        auto* body = new QWidget;
        auto* row = kit::flushRow(body, 12);
        row->addWidget(new IconBadge(icon, Theme::gold, 40, 22));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* titleLabel = kit::textLabel(title, 15, Theme::text, QFont::Bold);
        titleLabel->setObjectName(key + QStringLiteral("-title"));
        texts->addWidget(titleLabel);
        // Wrapped, not cut: a narrow window leaves the English subtitle half its room.
        auto* sub = kit::textLabel(subtitle, 12, Theme::muted);
        sub->setWordWrap(true);
        sub->setObjectName(key + QStringLiteral("-subtitle"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(kit::iconLabel(AppIcon::chevronRight, 20, Theme::muted, devicePixelRatioF()));
        auto* card = new AnimatedCard(body, std::move(tap), QMargins(16, 16, 16, 16));
        card->setObjectName(key);
        return card;
    };
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    // The cards' own glow room already parts them.
    row->setSpacing(0);
    // Both cards get the same stretch, so they share the width evenly. The balance is part of the
    // finished subtitle and changes only when the list is built again.
    row->addWidget(
        entry(AppIcon::accountBalanceWallet, QStringLiteral("account-finance"), l10n::tr(u"财务中心"),
            l10n::trf(u"余额 ¥{v} · 充值 / 记录", {{QStringLiteral("v"), AccountController::balanceText(balance)}}),
            [this] { openFinanceCenter(); }),
        1);
    row->addWidget(entry(AppIcon::groupAdd, QStringLiteral("account-promotion"), l10n::tr(u"推广中心"),
                       l10n::tr(u"三级分润 · 推广 / 提现"), [this] { openPromotionCenter(); }),
        1);
    return holder;
}

QWidget* AccountScreen::buildSubscriptionCard()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    // A reference into the controller's result, meant for use during this build only: a later load
    // can replace that result, so it must not be captured by a callback that outlives the method.
    const SubscribeInfo& s = controller_->data()->subscribe;
    const AccountController::Usage usage = AccountController::usage(s);
    auto* body = new QWidget;
    auto* column = kit::flushColumn(body, 0);

    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new IconBadge(AppIcon::star, Theme::gold, 44, 24, true), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    auto* plan = kit::textLabel(AccountController::planTitle(s, loc), 17, Theme::text, QFont::Bold);
    plan->setObjectName(QStringLiteral("account-plan"));
    plan->setWordWrap(true);
    names->addWidget(plan);
    // Without an expiry the line is left out altogether and the plan title stands alone beside the
    // badge.
    if (const auto expiry = AccountController::expiryLine(s, loc)) {
        auto* line = kit::textLabel(*expiry, 13, Theme::muted);
        line->setObjectName(QStringLiteral("account-expiry"));
        names->addWidget(line);
    }
    top->addLayout(names, 1);
    column->addLayout(top);
    column->addSpacing(20);

    // The share is already limited to 0..1 by usage(), so the bar can multiply it with its width
    // as it is. A total of 4 with 1 used gives a quarter of the track.
    auto* bar = new TrafficBar(usage.share);
    bar->setObjectName(QStringLiteral("account-traffic-bar"));
    column->addWidget(bar);
    column->addSpacing(12);

    auto* figures = new QHBoxLayout;
    auto* used = kit::textLabel(msg(loc, &AppLocalizations::accountUsedTraffic, QStringLiteral("Used"))
            + QStringLiteral(": ") + AccountController::trafficText(usage.used),
        13, Theme::muted);
    used->setObjectName(QStringLiteral("account-used"));
    figures->addWidget(used);
    // The stretch pushes the used figure to the left edge and the total to the right one.
    figures->addStretch(1);
    auto* total = kit::textLabel(msg(loc, &AppLocalizations::accountTotalTraffic, QStringLiteral("Total"))
            + QStringLiteral(": ") + AccountController::trafficText(usage.total),
        13, Theme::muted);
    total->setObjectName(QStringLiteral("account-total"));
    figures->addWidget(total);
    column->addLayout(figures);

    // The spacing is added together with the box, so a subscription without a reset day leaves no
    // empty strip at the bottom of the card.
    if (const auto reset = AccountController::resetDayText(s)) {
        column->addSpacing(16);
        column->addWidget(new ResetBox(*reset, devicePixelRatioF()));
    }
    auto* card = new AnimatedCard(body);
    card->setObjectName(QStringLiteral("account-subscription"));
    return card;
}

QWidget* AccountScreen::buildInfoCard()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    const UserInfo& user = controller_->data()->user;
    auto* body = new QWidget;
    auto* column = kit::flushColumn(body, 12);
    // Adds a row with icon, label and value to the column. The value takes the remaining width and
    // is aligned right, so the values of all rows end at the same edge.
    auto infoRow = [this, column](AppIcon icon, const QString& label, const QString& value, const QString& key) {
        auto* row = new QHBoxLayout;
        row->setSpacing(10);
        row->addWidget(kit::iconLabel(icon, 20, Theme::gold, devicePixelRatioF()));
        row->addWidget(kit::textLabel(label + QStringLiteral(": "), 14, Theme::muted));
        auto* shown = kit::textLabel(value, 14, Theme::text, QFont::DemiBold);
        shown->setObjectName(key);
        shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Lets the person mark and copy the value, such as the e-mail address.
        shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(shown, 1);
        column->addLayout(row);
    };
    infoRow(AppIcon::email, msg(loc, &AppLocalizations::accountEmail, QStringLiteral("Email")),
        AccountController::emailShown(user.email()), QStringLiteral("account-email"));
    infoRow(AppIcon::accountBalanceWallet, msg(loc, &AppLocalizations::accountBalance, QStringLiteral("Balance")),
        AccountController::balanceText(user.balance()), QStringLiteral("account-balance"));
    auto* card = new AnimatedCard(body);
    card->setObjectName(QStringLiteral("account-info"));
    return card;
}

QWidget* AccountScreen::buildLinksCard()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    auto* body = new QWidget;
    auto* column = kit::flushColumn(body, 0);
    bool first = true;
    // Puts a divider before every row but the first, so the seven rows get six lines and none at
    // the card's edges. Rows can be added or moved without looking after the dividers.
    auto add = [&](QWidget* row) {
        if (!first)
            column->addWidget(divider());
        first = false;
        column->addWidget(row);
    };
    // Makes a row whose whole area is the tap target, chevron included, rather than just its text.
    auto linkRow = [this](AppIcon icon, const QString& label, const QString& key, std::function<void()> tap) {
        auto* inner = new QWidget;
        auto* row = new QHBoxLayout(inner);
        // As the language row between them.
        row->setContentsMargins(12, 10, 12, 10);
        row->setSpacing(12);
        row->addWidget(kit::iconLabel(icon, 22, Theme::gold, devicePixelRatioF()));
        auto* text = kit::textLabel(label, 15, Theme::text);
        row->addWidget(text, 1);
        row->addWidget(kit::iconLabel(AppIcon::chevronRight, 20, Theme::muted, devicePixelRatioF()));
        auto* tapTarget = new TvTap(inner, nullptr);
        tapTarget->setObjectName(key);
        // The visible text is a label inside the tap target, so the target itself needs the name
        // for a screen reader to announce.
        kit::setAccessibleName(tapTarget, label);
        tapTarget->setBorderRadius(12);
        tapTarget->setCursor(Qt::PointingHandCursor);
        tapTarget->setOnTap(std::move(tap));
        return tapTarget;
    };
    add(linkRow(AppIcon::supportAgent,
        msg(loc, &AppLocalizations::accountCustomerService, QStringLiteral("Customer Service")),
        QStringLiteral("account-support"), [this] { openSupportChat(); }));
    add(linkRow(
        AppIcon::security, l10n::tr(u"账号与安全"), QStringLiteral("account-security"), [this] { openSecurity(); }));
    add(linkRow(AppIcon::tv, l10n::tr(u"电视扫码 / 输入配对码登录"), QStringLiteral("account-tv"),
        [this] { openTvPairing(); }));
    // This row is a widget of its own and not made by linkRow(), so its margins are not set here;
    // linkRow() follows them instead.
    auto* language = new LanguageRow;
    language->setObjectName(QStringLiteral("account-language"));
    add(language);
    add(linkRow(AppIcon::receiptLong,
        msg(loc, &AppLocalizations::accountTermsOfService, QStringLiteral("Terms of Service")),
        QStringLiteral("account-terms"), [this] { openTerms(); }));
    add(linkRow(AppIcon::lock, msg(loc, &AppLocalizations::accountPrivacyPolicy, QStringLiteral("Privacy Policy")),
        QStringLiteral("account-privacy"), [this] { openPrivacy(); }));
    add(linkRow(AppIcon::info, msg(loc, &AppLocalizations::accountAbout, l10n::tr(u"关于 曜禾云加速")),
        QStringLiteral("account-about"), [this] { showAbout(); }));
    auto* card = new AnimatedCard(body, {}, QMargins(8, 8, 8, 8));
    card->setObjectName(QStringLiteral("account-links"));
    return card;
}

QWidget* AccountScreen::buildLogoutCard()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    auto* body = new QWidget;
    auto* row = kit::flushRow(body, 10);
    // Equal stretches on both sides keep the icon and the text together in the middle of the card.
    row->addStretch(1);
    row->addWidget(kit::iconLabel(AppIcon::logout, 20, Theme::error, devicePixelRatioF()));
    row->addWidget(kit::textLabel(
        msg(loc, &AppLocalizations::accountLogout, QStringLiteral("Logout")), 15, Theme::error, QFont::DemiBold));
    row->addStretch(1);
    // The whole card reacts to a tap, and logout() begins signing out without asking first.
    auto* card = new AnimatedCard(
        body, [this] { logout(); }, QMargins(20, 16, 20, 16));
    card->setObjectName(QStringLiteral("account-logout"));
    return card;
}

// Fills the error view for the current failure. A 401 or 403 shows the error icon in the error
// colour and adds a button to sign in again; any other failure, say a 500 or no answer at all,
// shows the warning icon and only the retry.
void AccountScreen::buildErrorView()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    const AccountController::Failure failure = *controller_->failure();
    auto* layout = static_cast<QVBoxLayout*>(failure_->layout());
    // takeAt() hands over the layout item but does not delete the widget it stands for, so both
    // are dealt with separately. The stretches have no widget, and only their item is deleted.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(24, 0, 24, 0);
    column->setSpacing(0);
    auto* icon = kit::iconLabel(failure.authorisation() ? AppIcon::errorOutline : AppIcon::warning, 48,
        failure.authorisation() ? Theme::error : Theme::warning, devicePixelRatioF());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addSpacing(16);
    auto* message = kit::textLabel(AccountController::failureMessage(failure, loc), 15, Theme::text);
    message->setObjectName(QStringLiteral("account-error-message"));
    message->setAlignment(Qt::AlignCenter);
    message->setWordWrap(true);
    column->addWidget(message);
    column->addSpacing(20);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* retry = new TextButton(msg(loc, &AppLocalizations::accountRetry, QStringLiteral("Retry")));
    retry->setObjectName(QStringLiteral("account-retry"));
    // While the retry runs, the controller reports reloading and sync() puts the retry loader in
    // front of this view.
    retry->setAction([this] { async::fireAndForget(controller_->retry(), QStringLiteral("[Account]")); });
    buttons->addWidget(retry);
    if (failure.authorisation()) {
        // Signing in again goes the same way as logging out: the stored sign-in is cleared first,
        // then the page's owner is told.
        auto* relogin = new ActionButton(ActionButton::Kind::primary,
            msg(loc, &AppLocalizations::accountRelogin, QStringLiteral("Re-login")), [this] { logout(); });
        relogin->setObjectName(QStringLiteral("account-relogin"));
        relogin->setHeight(40);
        buttons->addWidget(relogin);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    // One stretch above and one below keep the block in the vertical middle of the page.
    layout->addStretch(1);
    layout->addWidget(holder);
    layout->addStretch(1);
}

// Clears the stored sign-in first and calls the owner's handler only when that has succeeded. A
// failure is shown in the snack bar and the page stays as it is.
void AccountScreen::logout()
{
    ui::runBound(
        this, AccountController::signOut(),
        [this] {
            // Copied: the handler replaces the shell, and this page with it.
            const std::function<void()> onLogout = onLogout_;
            if (onLogout)
                onLogout();
        },
        FailureDisplay::snackBar(this));
}

void AccountScreen::openFinanceCenter()
{
    Navigator* nav = Navigator::of(this);
    // The finance page is opened with the balance from the loaded data, so without data there is
    // nothing to pass on. The page is made only after this check, which means no widget is left
    // without an owner.
    if (!nav || !controller_->data())
        return;
    // The follow-up runs when the pushed page has closed. The load is forced because money may
    // have moved there, and the cached balance would then be out of date.
    ui::runBound(
        this, nav->push(new FinanceCenterScreen(controller_->data()->user.balance())),
        [this] { async::fireAndForget(controller_->load(true), QStringLiteral("[Account]")); },
        FailureDisplay::nothing());
}

// Unlike the finance page, this one is given nothing from the loaded data, so a navigator is all
// it needs.
void AccountScreen::openPromotionCenter()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    // Commission moved to the balance there shows here at once.
    ui::runBound(
        this, nav->push(new PromotionCenterScreen),
        [this] { async::fireAndForget(controller_->load(true), QStringLiteral("[Account]")); },
        FailureDisplay::nothing());
}

void AccountScreen::openSupportChat()
{
    if (!controller_->data())
        return;
    // The six texts are taken as a copy before the request starts, so a reload in the meantime
    // cannot change what the chat is opened with.
    const AccountController::ChatParameters p = AccountController::chatParameters(*controller_->data());
    ui::runBound(
        this, CrispService::chatPage(p.balance, p.expires, p.plan, p.traffic, p.email, p.nickname),
        [this](const std::optional<QUrl>& page) {
            // Without a chat configured, the row says so rather than doing nothing.
            if (!page) {
                if (SnackBarHost* bars = SnackBarHost::of(this))
                    bars->showMessage(l10n::tr(u"在线客服暂不可用，请稍后再试"));
                return;
            }
            // The page address is passed on to be opened as a link; a result without one has been
            // answered with the message above.
            async::fireAndForget(ui::openLink(this, *page), QStringLiteral("[Account]"));
        },
        FailureDisplay::nothing());
}

// Here the reload follows the controller's signal and not the closing of the page, so the account
// page is already being refreshed while the security page is still open. Leaving that page without
// a changed e-mail causes no load.
void AccountScreen::openSecurity()
{
    Navigator* nav = Navigator::of(this);
    if (!nav)
        return;
    auto* security = new AccountSecurityScreen;
    // The e-mail shown here is the old one until the page reads past its caches.
    connect(&security->controller(), &AccountSecurityController::emailChanged, this,
        [this] { async::fireAndForget(controller_->load(true), QStringLiteral("[Account]")); });
    // The signal is connected before the page is pushed, so no change of the e-mail can slip by in
    // between.
    async::fireAndForget(nav->push(security), QStringLiteral("[Account]"));
}

// Nothing shown on the account page is expected back from the pairing page, so its closing is not
// followed by a load. The same holds for the terms and the privacy pages below.
void AccountScreen::openTvPairing()
{
    if (Navigator* nav = Navigator::of(this))
        async::fireAndForget(nav->push(new TvLoginScanScreen), QStringLiteral("[Account]"));
}

void AccountScreen::openTerms()
{
    if (Navigator* nav = Navigator::of(this))
        async::fireAndForget(nav->push(new TosScreen), QStringLiteral("[Account]"));
}

void AccountScreen::openPrivacy()
{
    if (Navigator* nav = Navigator::of(this))
        async::fireAndForget(nav->push(new PrivacyScreen), QStringLiteral("[Account]"));
}

void AccountScreen::showAbout()
{
    OverlayHost* host = OverlayHost::of(this);
    // Checked before the frame is made: without a host there would be nobody to show the dialog or
    // take care of it.
    if (!host)
        return;
    const AppLocalizations* loc = AppLocalizations::of(this);
    auto* frame = new DialogFrame;
    frame->setObjectName(QStringLiteral("account-about-dialog"));
    frame->setMaxWidth(420);
    auto* content = new QWidget;
    auto* column = kit::flushColumn(content, 0);

    auto* title = new QHBoxLayout;
    title->setSpacing(12);
    auto* shield = new QLabel;
    const QPixmap art(QDir(Folders::assets()).filePath(QStringLiteral("images/core_v15/shield_gold_tight.png")));
    // If the picture cannot be read the label stays empty, but the dialog still opens and the
    // label keeps its accessible name.
    if (!art.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Scaled in device pixels for a sharp picture: at a ratio of 1.5 it becomes 42 px high.
        // The ratio set on the result brings it back to 28 logical pixels; without it the picture
        // would show half as large again.
        QPixmap scaled = art.scaledToHeight(qRound(28 * dpr), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(dpr);
        shield->setPixmap(scaled);
    }
    kit::setAccessibleName(shield, l10n::tr(u"曜禾云加速"));
    title->addWidget(shield);
    title->addWidget(kit::textLabel(l10n::tr(u"曜禾云加速"), 18, Qt::white, QFont::Bold), 1);
    column->addLayout(title);
    column->addSpacing(16);

    auto* description = kit::textLabel(
        msg(loc, &AppLocalizations::accountAboutDescription, l10n::tr(u"曜禾云加速 是一款安全、快速的网络加速服务。")),
        14, Theme::withOpacity(Qt::white, 0.8));
    description->setWordWrap(true);
    column->addWidget(description);
    column->addSpacing(20);
    // Adds a row with a badge, a name and a detail line. The distance between rows is added by the
    // caller, so that none follows the last one.
    auto feature = [&](AppIcon icon, const QString& name, const QString& detail) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(new IconBadge(icon, Theme::gold, 36, 20));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(kit::textLabel(name, 14, Qt::white, QFont::Bold));
        texts->addWidget(kit::textLabel(detail, 12, Theme::withOpacity(Qt::white, 0.6)));
        row->addLayout(texts, 1);
        column->addLayout(row);
    };
    feature(AppIcon::hub, msg(loc, &AppLocalizations::accountFeatureIxp, l10n::tr(u"IXP 接入")),
        msg(loc, &AppLocalizations::accountFeatureIxpDetail, l10n::tr(u"极速分流优化")));
    column->addSpacing(12);
    feature(AppIcon::speed, msg(loc, &AppLocalizations::accountFeatureSpeed, l10n::tr(u"高速稳定")),
        msg(loc, &AppLocalizations::accountFeatureSpeedDetail, l10n::tr(u"全球高速专线")));
    column->addSpacing(12);
    feature(AppIcon::security, msg(loc, &AppLocalizations::accountFeatureNoLogs, l10n::tr(u"安全无日志")),
        msg(loc, &AppLocalizations::accountFeatureNoLogsDetail, l10n::tr(u"严控隐私安全")));
    column->addSpacing(12);
    feature(AppIcon::lock, msg(loc, &AppLocalizations::accountFeatureEncryption, l10n::tr(u"强力加密")),
        msg(loc, &AppLocalizations::accountFeatureEncryptionDetail, l10n::tr(u"AES-256 位加密")));
    frame->setContent(content);
    // The action captures the frame it belongs to, so the pointer is valid whenever the button can
    // be pressed.
    frame->addAction(msg(loc, &AppLocalizations::accountClose, QStringLiteral("Close")), DialogFrame::ActionKind::text,
        [frame] { frame->close(); });
    // The dialog gives no result this page needs, so the task is left to run by itself.
    async::fireAndForget(host->open(frame, DialogFrame::options()), QStringLiteral("[Account]"));
}
