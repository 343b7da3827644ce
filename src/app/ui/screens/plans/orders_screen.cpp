/*
 * Shows the payment page for one plan: period, coupon, payment methods, the buy button, a status
 * line and a box for a link that could not be opened. CheckoutController holds the state; its
 * changed() signal runs refresh(), which sets the widgets from it, while the person's input is
 * passed on to the controller. build() makes the widgets once and without texts; retranslate()
 * fills these in and ends in refresh(). Two answers travel back through a Completion: the choice
 * from the unpaid-order dialog and the closing of the success page.
 */
#include "ui/screens/plans/orders_screen.h"

#include "core/async.h"
#include "l10n/app_localizations.h"
#include "l10n/billing_period.h"
#include "l10n/tr.h"
#include "platform/url_launcher.h"
#include "ui/kit/accessible_name.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/page_stack.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/kit/tv_field.h"
#include "ui/kit/tv_tap.h"
#include "ui/screens/plans/order_success_screen.h"
#include "ui/screens/plans/unpaid_order_dialog.h"
#include "ui/support/single_press.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/theme_colors.h"
#include "ui/theme/theme_spacing.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/drop_down.h"
#include "ui/widgets/failure_face.h"
#include "ui/widgets/glow_button.h"
#include "ui/widgets/gradient_card.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/section_header.h"
#include "ui/widgets/styled_label.h"
#include "ui/widgets/top_bar.h"
#include "ui/widgets/velor_loader.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace std::chrono_literals;

namespace {

constexpr int columnWidth = 560;

} // namespace

// A payment method: its name in a rounded chip; the chosen one has the gold border and the darker
// fill, easing over 250 ms.
class OrdersScreen::MethodChip final : public TvTap {
public:
    // amount_ runs from 0, unselected, to 1, selected, and the fill, border and text colour are
    // all taken from it; the animation only moves this number and asks for a repaint.
    explicit MethodChip(QString name)
        : name_(std::move(name))
        , ease_(new QVariantAnimation(this))
    {
        setFont(AppFonts::font(AppFonts::body, 14, QFont::DemiBold));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        setBorderRadius(14);
        setCursor(Qt::PointingHandCursor);
        kit::setAccessibleName(this, name_);
        setAccessibleRole(AccessibleRole::radioButton);
        ease_->setDuration(250);
        ease_->setStartValue(0.0);
        ease_->setEndValue(1.0);
        connect(ease_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            amount_ = v.toReal();
            update();
        });
    }
    bool selected() const { return selected_; }
    // refresh() calls this for each chip on each change, so an unchanged state must return early
    // or the easing would start over. A change in mid-ease goes on from the present amount:
    // deselected at 0.4, the chip runs from 0.4 to 0 without a jump. A chip that is not visible
    // takes its end state at once.
    void setSelected(bool selected, bool animate)
    {
        if (selected == selected_)
            return;
        selected_ = selected;
        setAccessibleChecked(selected);
        ease_->stop();
        if (!animate || !isVisible()) {
            amount_ = selected ? 1.0 : 0.0;
            update();
            return;
        }
        ease_->setStartValue(amount_);
        ease_->setEndValue(selected ? 1.0 : 0.0);
        ease_->start();
    }
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(name_) + 44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The inset of 1 px leaves room for the border: at amount 1 the pen is 2 px wide and half
        // of it falls outside the path.
        path.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 14, 14);
        const auto mix = [this](const QColor& a, const QColor& b) {
            return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * amount_,
                a.greenF() + (b.greenF() - a.greenF()) * amount_, a.blueF() + (b.blueF() - a.blueF()) * amount_,
                a.alphaF() + (b.alphaF() - a.alphaF()) * amount_);
        };
        p.fillPath(path, mix(Theme::surface, Theme::deep));
        p.setPen(QPen(mix(Theme::outline, Theme::gold), 1 + amount_));
        p.drawPath(path);
        p.setPen(mix(Theme::muted, Theme::lightGold));
        p.drawText(rect(), Qt::AlignCenter, name_);
        TvTap::paintEvent(event);
    }

private:
    QString name_;
    QVariantAnimation* ease_;
    qreal amount_ = 0.0;
    bool selected_ = false;
};

namespace {

// Lines up a widget with the cards, whose own edges sit inside their shadow margins.
QWidget* besideCards(QWidget* child)
{
    // refresh() hides a child made here through its parentWidget(), which is this box, so the
    // child has to stay directly inside it.
    auto* box = new QWidget;
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(GradientCard::shadowMargins.left(), 0, GradientCard::shadowMargins.right(), 0);
    l->addWidget(child);
    return box;
}

GradientCard* card(QWidget* child)
{
    return new GradientCard(child, QMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::xl), 20, 0.9);
}

} // namespace

OrdersScreen::OrdersScreen(std::optional<Plan> plan, std::function<void()> onSelectPlan, std::function<void()> onPaid,
    std::chrono::milliseconds pollInterval, QWidget* parent)
    : PageScaffold(QString(), parent)
    , onSelectPlan_(std::move(onSelectPlan))
    , onPaid_(std::move(onPaid))
    , controller_(new CheckoutController(UrlLauncher::instance(), std::move(plan), pollInterval, this))
{
    setObjectName(QStringLiteral("orders-screen"));
    build();
    // The initialiser has stored the callback, but it can reach the button only now that build()
    // has made it; the call moves it out and back into the same member.
    setOnSelectPlan(std::move(onSelectPlan_));
    // The coroutine gets one copy of the completion and the controller the other; completing the
    // first answers the second. The prompt returns while the dialog is still open.
    controller_->setUnpaidPrompt([this](UnpaidOrder unpaid) {
        Completion<CheckoutController::UnpaidChoice> answer;
        async::fireAndForget(askUnpaid(std::move(unpaid), answer), QStringLiteral("[Orders]"));
        return answer;
    });
    controller_->setPaidHandler([this](PaidOrder order) { return paidSeen(std::move(order)); });
    connect(controller_, &CheckoutController::changed, this, &OrdersScreen::refresh);
    retranslate();
    refresh();
    // Started last, so the first changed() already finds the widgets, the handlers and the
    // connection to refresh() in place.
    async::fireAndForget(controller_->loadMethods(), QStringLiteral("[Orders]"));
}

OrdersScreen::~OrdersScreen()
{
    // The dialog lives in the window's overlays; it asks about this page's order only.
    if (unpaidDialog_)
        unpaidDialog_->close();
}

// The texts stand in the same order as in OrderSuccessScreen::periodLabel(). The key itself is
// passed as the last text, where that page passes a general word for a subscription.
QString OrdersScreen::periodLabel(const AppLocalizations* loc, const QString& key)
{
    return billing::periodText(loc, key, {u"按月", u"按季", u"半年", u"按年", u"两年", u"三年", u"一次性", u"重置流量"},
        key,
        /*translateFallback=*/true);
}

void OrdersScreen::build()
{
    failure_ = new FailureFace(QStringLiteral("orders"),
        [this] { async::fireAndForget(controller_->loadMethods(), QStringLiteral("[Orders]")); },
        {.textPx = 16, .gap = Spacing::lg});

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* body = new QWidget;
    auto* centre = new QHBoxLayout(body);
    centre->setContentsMargins(Spacing::xxl, Spacing::lg, Spacing::xxl, Spacing::xxxl);
    content_ = new QWidget(body);
    content_->setMaximumWidth(columnWidth);
    centre->addWidget(content_);
    scroll->setWidget(body);
    // The faces are given in the order loading, failure, content; refresh() picks one of them by
    // the constants of PageStack.
    stack_ = new PageStack(PageStack::centred(new VelorLoader(40, std::nullopt, true)), failure_, scroll);
    setBody(stack_);

    auto* col = kit::flushColumn(content_, Spacing::md);

    header_ = new SectionHeader(QString());
    col->addWidget(besideCards(header_));

    // Only without a plan.
    auto* noPlan = new QWidget;
    auto* noPlanRow = kit::flushRow(noPlan, Spacing::lg);
    noPlanText_ = new StyledLabel(AppTheme::TextStyle::bodyLarge, QString(), Theme::text, noPlan);
    noPlanText_->setObjectName(QStringLiteral("orders-no-plan"));
    noPlanText_->setWordWrap(true);
    noPlanRow->addWidget(noPlanText_, 1);
    goSelect_ = new ActionButton(ActionButton::Kind::outlined, QString(), {}, noPlan);
    goSelect_->setObjectName(QStringLiteral("orders-go-select"));
    goSelect_->setHeight(40);
    noPlanRow->addWidget(goSelect_, 0, Qt::AlignVCenter);
    noPlanCard_ = card(noPlan);
    col->addWidget(noPlanCard_);

    auto* order = new QWidget;
    auto* orderCol = kit::flushColumn(order, Spacing::lg);
    planName_ = new StyledLabel(AppTheme::TextStyle::titleLarge, QString(), Theme::text, order);
    planName_->setObjectName(QStringLiteral("orders-plan-name"));
    planName_->setWordWrap(true);
    orderCol->addWidget(planName_);
    period_ = new DropDown(order);
    period_->setObjectName(QStringLiteral("orders-period"));
    orderCol->addWidget(period_);
    coupon_ = new TvField(order);
    coupon_->setObjectName(QStringLiteral("orders-coupon"));
    coupon_->setLeadingIcon(AppIcon::cardGiftcard);
    orderCol->addWidget(coupon_);
    // It has no action yet; refresh() gives it one only while the controller allows buying and
    // takes it away otherwise.
    buy_ = new GlowButton(QString(), {}, AppIcon::shoppingCartCheckout, order);
    buy_->setObjectName(QStringLiteral("orders-buy"));
    ui::takeDoubleClickAsOnePress(buy_);
    orderCol->addWidget(buy_);
    col->addWidget(card(order));

    methodsHeader_ = new SectionHeader(QString());
    col->addSpacing(Spacing::sm);
    col->addWidget(besideCards(methodsHeader_));
    chips_ = new QWidget;
    // The layout installs itself on chips_, where rebuildChips() later reaches it through
    // chips_->layout().
    new FlowLayout(chips_, Spacing::md, Spacing::md);
    col->addWidget(besideCards(chips_));
    noMethods_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::muted);
    noMethods_->setObjectName(QStringLiteral("orders-no-methods"));
    col->addWidget(besideCards(noMethods_));

    col->addSpacing(Spacing::sm);
    status_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::lightGold);
    status_->setObjectName(QStringLiteral("orders-status"));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    col->addWidget(besideCards(status_));

    auto* linkBox = new QWidget;
    auto* linkCol = kit::flushColumn(linkBox, Spacing::md);
    linkHint_ = new StyledLabel(AppTheme::TextStyle::bodyMedium, QString(), Theme::text, linkBox);
    linkHint_->setObjectName(QStringLiteral("orders-link-hint"));
    linkHint_->setWordWrap(true);
    linkCol->addWidget(linkHint_);
    link_ = new TvField(linkBox);
    link_->setObjectName(QStringLiteral("orders-link"));
    link_->setLeadingIcon(AppIcon::link);
    link_->input()->setReadOnly(true);
    auto* copyLink = new IconButton(AppIcon::contentCopy, QString(), [this] {
        QGuiApplication::clipboard()->setText(link_->input()->text());
        showNotice(l10n::tr(u"已复制"), SnackBarHost::Kind::normal, 2000ms);
    });
    copyLink->setObjectName(QStringLiteral("orders-link-copy"));
    copyLink->setColour(Theme::gold);
    link_->setTrailing(copyLink);
    linkCol->addWidget(link_);
    linkCard_ = card(linkBox);
    linkCard_->setObjectName(QStringLiteral("orders-link-card"));
    col->addWidget(linkCard_);
    col->addStretch(1);

    // activated comes from a choice made by the person, not from setCurrentIndex(), so refresh()
    // can set the index without calling back into the controller. The index counts in periods(),
    // as retranslate() adds the items in that order.
    connect(period_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < controller_->periods().size())
            controller_->setSelectedPeriod(controller_->periods().at(index));
    });
    // Enter bypasses the button, so it needs the same check that refresh() applies to the button.
    connect(coupon_->input(), &QLineEdit::returnPressed, this, [this] {
        if (controller_->canBuy())
            buy();
    });
}

// Can be called again later: the button's action calls through the member, not through a copy, and
// an empty function takes the action away.
void OrdersScreen::setOnSelectPlan(std::function<void()> onSelectPlan)
{
    onSelectPlan_ = std::move(onSelectPlan);
    if (onSelectPlan_)
        goSelect_->setAction([this] { onSelectPlan_(); });
    else
        goSelect_->setAction({});
}

// The text goes on as typed; the controller trims it and treats a blank one as no coupon.
void OrdersScreen::buy()
{
    async::fireAndForget(controller_->buy(coupon_->input()->text()), QStringLiteral("[Orders]"));
}

// Rebuilds only when the ids or their order differ from the chips shown: 3, 5 after 3, 5 returns
// early, while 5, 3 starts over. Besides keeping a running ease alive, this protects a tapped
// chip: its handler calls selectMethod(), and a refresh() that follows from it must not delete the
// chip whose handler is still running. chipIds_ and chipList_ stay parallel.
void OrdersScreen::rebuildChips()
{
    QList<qint64> ids;
    if (controller_->methods())
        for (const PaymentMethod& m : *controller_->methods())
            ids << m.id();
    if (ids == chipIds_ && chipList_.size() == ids.size())
        return;
    // A deleted widget leaves its parent's layout by itself, so no items have to be taken out
    // first.
    qDeleteAll(chipList_);
    chipList_.clear();
    chipIds_ = ids;
    if (!controller_->methods())
        return;
    for (const PaymentMethod& m : *controller_->methods()) {
        auto* chip = new MethodChip(m.name());
        chip->setObjectName(QStringLiteral("orders-method-%1").arg(m.id()));
        const qint64 id = m.id();
        chip->setOnTap([this, id] { controller_->selectMethod(id); });
        chips_->layout()->addWidget(chip);
        chipList_ << chip;
    }
}

// Derives what it shows from the controller's present state, so it can be repeated freely. It must
// not change the controller itself, as that could bring it back here through changed().
void OrdersScreen::refresh()
{
    const CheckoutController& c = *controller_;
    // Loading also covers the moment before the first load has begun, when there is neither a list
    // nor a failure. A failure goes before the content even if a list is held.
    if (c.methodsLoading() || (!c.methods() && !c.methodsFailed()))
        stack_->showFace(PageStack::loadingFace);
    else if (c.methodsFailed())
        stack_->showFace(PageStack::failureFace);
    else
        stack_->showFace(PageStack::contentFace);

    noPlanCard_->setVisible(!c.plan());
    rebuildChips();
    const bool hasMethods = c.methods() && !c.methods()->isEmpty();
    methodsHeader_->parentWidget()->setVisible(hasMethods);
    chips_->parentWidget()->setVisible(hasMethods);
    noMethods_->parentWidget()->setVisible(!hasMethods);
    // With no method selected, the empty optional equals none of the ids, so no chip is chosen.
    // Both lists have the same length after rebuildChips().
    for (int i = 0; i < chipList_.size(); ++i)
        chipList_[i]->setSelected(c.selectedMethodId() == chipIds_.value(i), true);

    const int periodIndex = int(c.periods().indexOf(c.selectedPeriod()));
    if (period_->currentIndex() != periodIndex)
        period_->setCurrentIndex(periodIndex);

    buy_->setBusy(c.loading());
    if (c.canBuy())
        buy_->setOnPressed([this] { buy(); });
    else
        buy_->setOnPressed({});

    const CheckoutController::LinkState linkState = c.linkState();
    linkCard_->setVisible(linkState != CheckoutController::LinkState::none);
    linkHint_->setText(linkHintText());
    // Written only when the link differs, because changed() may come again while the order is
    // checked, and setting the text anew would drop a selection the person is making. The cursor
    // goes to 0 so that a long link shows its beginning.
    if (c.unopenedLink() && link_->input()->text() != *c.unopenedLink()) {
        link_->input()->setText(*c.unopenedLink());
        link_->input()->setCursorPosition(0);
    }

    const QString status = statusText();
    status_->setText(status);
    status_->parentWidget()->setVisible(!status.isEmpty());
    // These six are shown in the error colour; selectPlanFirst and cancelled stay gold with the
    // states of progress. A further failure status needs an entry here as well as a text in
    // statusText().
    const bool failure = c.status() == CheckoutController::Status::purchaseFailed
        || c.status() == CheckoutController::Status::paymentFailed
        || c.status() == CheckoutController::Status::paymentRequestFailed
        || c.status() == CheckoutController::Status::cancelFailed
        || c.status() == CheckoutController::Status::orderCreationFailed
        || c.status() == CheckoutController::Status::timeout;
    status_->setColour(failure ? Theme::error : Theme::lightGold);

    const AppLocalizations* loc = AppLocalizations::of(this);
    if (c.methodsFailed())
        failure_->setMessage(c.methodsFailureMessage().value_or(
            msg(loc, &AppLocalizations::ordersNetworkError, QStringLiteral("Network error"))));
}

// LinkState::none gets the second text too, which goes unseen because refresh() hides the card
// then. The 15 minutes are written into the text and have to change together with
// CheckoutController::copiedLinkLimit.
QString OrdersScreen::linkHintText() const
{
    if (controller_->linkState() == CheckoutController::LinkState::stopped)
        return l10n::tr(u"本页已停止确认支付结果。如已用此链接付款，可在财务中心的「消费记录」中查看；订单仍未支付时，"
                        u"再次点击「立即购买」即可找到这笔订单。");
    return l10n::tr(
        u"无法自动打开支付页。请复制下方链接，在浏览器或支付应用中完成支付，本页会继续确认支付结果，最长 15 分钟。");
}

QString OrdersScreen::statusText() const
{
    using Status = CheckoutController::Status;
    const AppLocalizations* loc = AppLocalizations::of(this);
    const QString detail = controller_->statusDetail();
    const QString exception = msg(loc, &AppLocalizations::ordersPaymentException, QStringLiteral("支付异常"));
    // Without a default label, a compiler can warn of a status added without a text here; the
    // return after the switch covers a value outside the enum.
    switch (controller_->status()) {
    case Status::none:
        return {};
    case Status::selectPlanFirst:
        return msg(loc, &AppLocalizations::ordersSelectPlanStatus, QStringLiteral("Please select a plan first"));
    case Status::orderCreationFailed:
        return msg(loc, &AppLocalizations::ordersCreationFailed, QStringLiteral("Order creation failed"));
    case Status::purchaseFailed:
        return msg(loc, &AppLocalizations::ordersPurchaseFailed, QStringLiteral("购买失败")) + QStringLiteral(": ")
            + detail;
    case Status::submitting:
        return msg(loc, &AppLocalizations::ordersSubmitting, QStringLiteral("Submitting order..."));
    case Status::paymentFailed:
        return exception + QStringLiteral(": ") + detail;
    case Status::paymentRequestFailed:
        return exception + QStringLiteral(": ")
            + msg(loc, &AppLocalizations::ordersPaymentRequestFailed, QStringLiteral("Payment request failed"));
    case Status::cancelling:
        return msg(loc, &AppLocalizations::ordersCancelling, QStringLiteral("Canceling order..."));
    case Status::cancelled:
        return msg(loc, &AppLocalizations::ordersCancelled, QStringLiteral("Order canceled, please buy again"));
    case Status::cancelFailed:
        return l10n::trf(u"取消订单失败: {e}", {{QStringLiteral("e"), detail}});
    case Status::checking:
        return msg(loc, &AppLocalizations::ordersChecking, QStringLiteral("Checking payment result..."));
    case Status::paid:
        return msg(loc, &AppLocalizations::ordersPaid, QStringLiteral("Order Successful!"));
    case Status::timeout:
        return msg(loc, &AppLocalizations::ordersTimeout, QStringLiteral("Payment timeout, check history later"));
    }
    return {};
}

void OrdersScreen::retranslate()
{
    const AppLocalizations* loc = AppLocalizations::of(this);
    bar()->setTitle(msg(loc, &AppLocalizations::ordersTitle, QStringLiteral("Payment")));
    failure_->setRetryLabel(msg(loc, &AppLocalizations::ordersRetry, QStringLiteral("Retry")));
    header_->setTitle(msg(loc, &AppLocalizations::ordersHeader, QStringLiteral("Order & Pay")));
    noPlanText_->setText(msg(loc, &AppLocalizations::ordersSelectPlanFirst, QStringLiteral("Select a plan first")));
    goSelect_->setLabel(msg(loc, &AppLocalizations::ordersGoSelect, QStringLiteral("Go Select")));
    const std::optional<Plan>& plan = controller_->plan();
    planName_->setText(
        plan ? plan->name() : msg(loc, &AppLocalizations::ordersNoPlan, QStringLiteral("No Plan Selected")));
    period_->setLabel(msg(loc, &AppLocalizations::ordersPeriod, QStringLiteral("Subscription Period")));
    {
        // Emptying and refilling the box moves its current index, first to -1 and then to the
        // first item, and the blocker keeps these steps quiet. The selection survives because the
        // controller holds it and it is set again from there.
        const QSignalBlocker quiet(period_);
        period_->clear();
        for (const QString& key : controller_->periods())
            period_->addItem(periodLabel(loc, key), key);
        period_->setCurrentIndex(int(controller_->periods().indexOf(controller_->selectedPeriod())));
    }
    coupon_->setLabel(msg(loc, &AppLocalizations::ordersCoupon, QStringLiteral("Coupon (Optional)")));
    buy_->setLabel(msg(loc, &AppLocalizations::ordersBuyNow, QStringLiteral("Buy Now")));
    methodsHeader_->setTitle(msg(loc, &AppLocalizations::ordersPaymentMethod, QStringLiteral("Payment Method")));
    noMethods_->setText(msg(loc, &AppLocalizations::ordersNoMethods, QStringLiteral("No payment methods available")));
    link_->setLabel(l10n::tr(u"支付链接"));
    if (auto* copyLink = link_->findChild<IconButton*>(QStringLiteral("orders-link-copy")))
        copyLink->setToolTipText(l10n::tr(u"复制链接"));
    // The status line, the link hint and the failure message get their texts in refresh(), so a
    // language change has to pass through it.
    refresh();
}

void OrdersScreen::showEvent(QShowEvent* event)
{
    // The message set is known once the page sits in the window.
    retranslate();
    PageScaffold::showEvent(event);
}

void OrdersScreen::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    PageScaffold::changeEvent(event);
}

// Each way out completes answer once, as the controller gets its choice only through it; a path
// without a completion would leave the question open for good. The arguments are taken by value
// because the coroutine outlives the call.
QCoro::Task<> OrdersScreen::askUnpaid(UnpaidOrder unpaid, Completion<CheckoutController::UnpaidChoice> answer)
{
    using Choice = CheckoutController::UnpaidChoice;
    // Answered from the event loop rather than from inside the overlay's close.
    constexpr auto later = Completion<Choice>::Delivery::later;
    OverlayHost* host = OverlayHost::of(this);
    if (!host) {
        answer.complete(Choice::none, later);
        co_return;
    }
    auto* dialog = new UnpaidOrderDialog(std::move(unpaid));
    unpaidDialog_ = dialog;
    // The page may be gone when this resumes, as its destructor closes the dialog, so the code
    // after it uses only choice and answer. A dialog closed without a result gives no value and
    // ends as Choice::none.
    const std::optional<QString> choice = co_await host->open<QString>(dialog, UnpaidOrderDialog::options());
    if (choice == u"cancel")
        answer.complete(Choice::cancel, later);
    else if (choice == u"continue")
        answer.complete(Choice::proceed, later);
    else
        answer.complete(Choice::none, later);
}

// Returns before the success page has closed. The completion finishes in one of three ways: there
// is no navigator to show the page, the page gives its result, or it is destroyed. The last two
// can both occur for one page, so done() may run twice and complete() has to accept a repeat.
Completion<> OrdersScreen::paidSeen(PaidOrder order)
{
    Completion<> closed;
    // The confirmation ends once the success page has gone, resumed from the event loop rather
    // than from inside the navigator's own calls.
    auto done = [closed]() mutable { closed.complete(Completion<>::Delivery::later); };
    // onPaid_ is the caller's code and may delete this page, so self is checked before
    // Navigator::of(this) uses it.
    const QPointer<OrdersScreen> self(this);
    if (onPaid_)
        onPaid_();
    Navigator* nav = self ? Navigator::of(this) : nullptr;
    if (!nav) {
        done();
        return closed;
    }
    auto* success = new OrderSuccessScreen(order.plan, order.period, order.tradeNo);
    // A success page torn down with its window never gives a result; the confirmation still ends.
    QObject::connect(success, &QObject::destroyed, [done]() mutable { done(); });
    const QPointer<Navigator> navigator(nav);
    // The result may come after this page has gone, so the lambdas hold it weakly and do not use
    // this. Only true, from the start button, closes this page as well and passes true on; going
    // back gives no value, value_or() makes that false, and the page stays. done() runs in both
    // cases.
    QCoro::connect(nav->push<bool>(success), nav, [self, navigator, done](const std::optional<bool>& started) {
        // The navigator is still closing the success page when its result arrives.
        QTimer::singleShot(0, navigator, [self, navigator, done, started]() mutable {
            if (self && navigator && started.value_or(false))
                navigator->popPage(self.data(), true);
            done();
        });
    });
    return closed;
}
