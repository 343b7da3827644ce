/*
 * Takes a purchase from the chosen plan to a confirmed payment. buy() creates the order and hands
 * it to checkout(), or on a refusal to handleRefusal(), which can offer an order left unpaid for
 * payment or cancellation. checkout() opens the payment link and startPolling() then asks the
 * panel about the order until it is paid, cancelled or out of time. `loading_` keeps a second
 * purchase from starting, and `polling_` allows one checking loop at a time. The coroutines hold a
 * QPointer to the controller and stop after an await if it has gone.
 */
#include "ui/screens/plans/checkout_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/clock.h"
#include "core/log.h"
#include "core/money_input.h"
#include "panel/api_config.h"
#include "panel/error_text.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

// Stands for an unpaid order whose number the refusal did not name; handleRefusal() looks for the
// real one in the order list.
const QString unknownTradeNo = QStringLiteral("UNKNOWN");
const QString tag = QStringLiteral("[Checkout]");

} // namespace

// The periods are worked out from `plan_` and the selection from `periods_`, so the members must
// be declared in that order. first() is valid because availablePeriods() does not return an empty
// list.
CheckoutController::CheckoutController(
    UrlLauncher& launcher, std::optional<Plan> plan, std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent)
    , launcher_(launcher)
    , api_(ApiConfig())
    , pollInterval_(pollInterval)
    , plan_(std::move(plan))
    , periods_(availablePeriods(plan_))
    , selectedPeriod_(periods_.first())
{
}

// Keeps the order of Plan::priceFields(), whose first priced field becomes the initial selection.
// Without a plan or a price the list is just "month_price".
QStringList CheckoutController::availablePeriods(const std::optional<Plan>& plan)
{
    QStringList periods;
    if (plan) {
        for (const QString& field : Plan::priceFields())
            if (plan->price(field))
                periods.append(field);
    }
    if (periods.isEmpty())
        periods.append(QStringLiteral("month_price"));
    return periods;
}

// A run of 18 or more digits is taken as the order number, whatever the words around it: "order
// 123456789012345678 unpaid" gives that number. A text with fewer digits in a row but one of the
// marker words gives the UNKNOWN placeholder, and one with neither gives nullopt.
std::optional<QString> CheckoutController::unpaidTradeNo(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("(\\d{18,})"));
    const QRegularExpressionMatch match = digits.match(text);
    if (match.hasMatch())
        return match.captured(1);
    for (const char16_t* marker : {u"待支付", u"未支付", u"未付款", u"开通中", u"unpaid"})
        if (text.contains(QStringView(marker)))
            return unknownTradeNo;
    return std::nullopt;
}

std::optional<QUrl> CheckoutController::openablePaymentLink(const QString& text)
{
    if (!text.startsWith(u"http") && !text.startsWith(u"alipays://") && !text.startsWith(u"weixin://"))
        return std::nullopt;
    // The scheme as written: QUrl would lower its case.
    const QString scheme = text.left(text.indexOf(u':'));
    // Web links must also pass isWebAddress(); the two app schemes go straight to the strict
    // parse.
    if (scheme == u"http" || scheme == u"https") {
        if (!finance::isWebAddress(text))
            return std::nullopt;
    } else if (scheme != u"alipays" && scheme != u"weixin") {
        return std::nullopt;
    }
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

void CheckoutController::setSelectedPeriod(const QString& period)
{
    if (!periods_.contains(period) || period == selectedPeriod_)
        return;
    selectedPeriod_ = period;
    emit changed();
}

// Accepts an id from the loaded list and ignores others, as well as calls made before the methods
// have arrived.
void CheckoutController::selectMethod(qint64 id)
{
    if (!methods_ || selectedMethod_ == id)
        return;
    for (const PaymentMethod& m : *methods_) {
        if (m.id() == id) {
            selectedMethod_ = id;
            emit changed();
            return;
        }
    }
}

// Says nothing about the plan: buy() answers a missing one with a status of its own.
bool CheckoutController::canBuy() const
{
    return !loading_ && methods_ && !methods_->isEmpty();
}

// A link counts as being checked when the running loop is for the link's own order. With the loop
// busy on another order, the state is `stopped`.
CheckoutController::LinkState CheckoutController::linkState() const
{
    if (!unopenedLink_ || linkSettled_)
        return LinkState::none;
    if (polling_ && pollingTradeNo_ == unopenedLinkTradeNo_)
        return LinkState::checking;
    return LinkState::stopped;
}

// The first maxChecks checks are always allowed. After them the loop goes on while this order's
// link is still on the page and copiedLinkLimit has not passed since the start. Since buy() drops
// the link, a new purchase also ends that extra time for the old order.
bool CheckoutController::keepsChecking(const QString& tradeNo, int checks, qint64 startedMs) const
{
    if (checks < maxChecks)
        return true;
    // The person may be paying through the copied link on another device.
    const bool linkShown = unopenedLink_ && unopenedLinkTradeNo_ == tradeNo;
    const qint64 limit = std::chrono::duration_cast<std::chrono::milliseconds>(copiedLinkLimit).count();
    return linkShown && Clock::msSinceEpoch() - startedMs < limit;
}

// Emits even when the status stays the same, so callers set other fields, such as `loading_`,
// beforehand and let this one signal announce them all.
void CheckoutController::setStatus(Status status, QString detail)
{
    status_ = status;
    statusDetail_ = std::move(detail);
    emit changed();
}

QCoro::Task<> CheckoutController::loadMethods()
{
    // Lets the latest call win. If call 1 is still waiting when call 2 starts, the counter stands
    // at 2, and the answer to call 1 is dropped without touching the flags.
    const quint64 mine = ++methodsGeneration_;
    methodsLoading_ = true;
    emit changed();
    const QPointer<CheckoutController> self(this);
    // Kept in the coroutine frame, so the pending call does not depend on a member of a controller
    // that may be deleted meanwhile.
    const V2BoardApi api = api_;
    CallResult<QList<PaymentMethod>> answer = co_await settle(tag, api.getPaymentMethods());
    if (!self || mine != methodsGeneration_)
        co_return;
    methodsLoading_ = false;
    methodsFailed_ = !answer;
    // The page words any other failure in its own language.
    methodsFailureMessage_ = answer ? std::nullopt : panelRefusalText(answer.failure().error());
    // A failed load leaves the methods of an earlier one in place, and a selection already made is
    // kept.
    if (answer) {
        methods_ = answer.take();
        if (!selectedMethod_ && !methods_->isEmpty())
            selectedMethod_ = methods_->first().id();
    }
    emit changed();
}

QCoro::Task<> CheckoutController::buy(QString coupon)
{
    if (!plan_) {
        setStatus(Status::selectPlanFirst);
        co_return;
    }
    if (loading_)
        co_return;
    loading_ = true;
    // The link of an earlier purchase leaves the page before the new order is made.
    unopenedLink_.reset();
    unopenedLinkTradeNo_.clear();
    linkSettled_ = false;
    setStatus(Status::none);
    const QPointer<CheckoutController> self(this);
    const V2BoardApi api = api_;
    // Plan and period are fixed before the first await, because the selection can change while the
    // order is being created.
    const Plan plan = *plan_;
    const QString period = selectedPeriod_;
    coupon = coupon.trimmed();
    // A blank coupon is sent as no coupon at all, not as an empty code.
    std::optional<QString> couponCode;
    if (!coupon.isEmpty())
        couponCode = coupon;
    const CallResult<QString> tradeNo = co_await settle(tag, api.saveOrder(plan.id(), period, couponCode));
    if (!self)
        co_return;
    if (!tradeNo) {
        co_await handleRefusal(tradeNo.failure().error());
    } else if (tradeNo->isEmpty()) {
        setStatus(Status::orderCreationFailed);
    } else {
        PaidOrder order {*tradeNo, plan, period};
        co_await checkout(std::move(order));
    }
    if (!self)
        co_return;
    // The nested steps set `loading_` but leave clearing it to this place, once the branch taken
    // has ended. The checking loop is not awaited, so the page is free again while the payment is
    // still being checked.
    loading_ = false;
    emit changed();
}

// Decides whether a refused order is due to an earlier unpaid one. If so, the person is asked what
// to do with that order; if not, the refusal itself is shown as the error.
QCoro::Task<> CheckoutController::handleRefusal(std::exception_ptr failure)
{
    const QPointer<CheckoutController> self(this);
    const V2BoardApi api = api_;
    std::optional<QString> tradeNo = unpaidTradeNo(refusalText(failure));
    std::optional<PanelOrder> listed;
    if (tradeNo) {
        // The list names the order's plan and amount, which the person sees before paying it;
        // without it the order is offered by its number alone.
        const CallResult<QList<PanelOrder>> answer
            = co_await settleAs(tag, QStringLiteral("Order list: "), api.fetchOrders());
        if (!self)
            co_return;
        // A failed order list counts as an empty one, so an order whose number is known can still
        // be offered.
        const QList<PanelOrder> orders = answer ? *answer : QList<PanelOrder>();
        for (const PanelOrder& o : orders) {
            const bool pending = o.status() == 0;
            // With a known number that order is sought whatever its status; with the placeholder
            // the first order of status 0 is taken.
            if (*tradeNo == unknownTradeNo ? pending : o.trade_no() == *tradeNo) {
                if (!o.trade_no().isEmpty())
                    listed = o;
                break;
            }
        }
        if (*tradeNo == unknownTradeNo && listed)
            tradeNo = listed->trade_no();
    }
    // Still the placeholder here means that the list had no usable pending order, and without a
    // number nothing can be paid or cancelled.
    if (!tradeNo || *tradeNo == unknownTradeNo) {
        setStatus(Status::purchaseFailed, errorText(failure));
        co_return;
    }
    if (!prompt_)
        co_return;
    UnpaidOrder unpaid {*tradeNo, listed};
    const Completion<UnpaidChoice> asked = prompt_(std::move(unpaid));
    const UnpaidChoice choice = co_await asked.wait();
    if (!self)
        co_return;
    // A choice other than these two leaves the order as it is.
    if (choice == UnpaidChoice::cancel) {
        co_await cancelOrder(*tradeNo);
    } else if (choice == UnpaidChoice::proceed) {
        // Paid, the order names its own plan and period; the page's stand in only when unlisted.
        PaidOrder order {*tradeNo, *plan_, selectedPeriod_};
        if (listed && listed->plan()) {
            order.plan = *listed->plan();
            order.period = listed->period();
        }
        co_await checkout(std::move(order));
    }
}

QCoro::Task<> CheckoutController::cancelOrder(QString tradeNo)
{
    const QPointer<CheckoutController> self(this);
    const V2BoardApi api = api_;
    loading_ = true;
    setStatus(Status::cancelling);
    const CallResult<void> cancelled = co_await settle(tag, api.cancelOrder(tradeNo));
    if (!self)
        co_return;
    if (!cancelled)
        setStatus(Status::cancelFailed, errorText(cancelled.failure().error()));
    else
        setStatus(Status::cancelled);
}

QCoro::Task<> CheckoutController::checkout(PaidOrder order)
{
    const QPointer<CheckoutController> self(this);
    const V2BoardApi api = api_;
    loading_ = true;
    setStatus(Status::submitting);
    // Method id 0 is sent when none has been selected.
    const CallResult<CheckoutResult> result
        = co_await settle(tag, api.checkoutOrder(order.tradeNo, selectedMethod_.value_or(0)));
    if (!self)
        co_return;
    if (!result) {
        setStatus(Status::paymentFailed, errorText(result.failure().error()));
        co_return;
    }
    // A link takes precedence over the completed flag: if there is one, it has to be opened or
    // shown.
    if (result->paymentUrl()) {
        const std::optional<QUrl> link = openablePaymentLink(*result->paymentUrl());
        if (!link) {
            // The log gets the part before the colon, at most 24 characters, and not the link with
            // its order data.
            applog::line(u"[Checkout]",
                QStringLiteral("Refused a payment link of scheme ")
                    + result->paymentUrl()->left(result->paymentUrl()->indexOf(u':')).left(24));
            setStatus(Status::paymentRequestFailed);
            co_return;
        }
        UrlLauncher& launcher = launcher_;
        const bool opened = co_await launcher.open(*link);
        if (!self)
            co_return;
        // Without a browser (or a program for the link's scheme) the order is still there to pay:
        // the link stays on the page to be copied, and the checks run as after a launch.
        if (!opened) {
            applog::line(u"[Checkout]", QStringLiteral("The system could not open the payment link"));
            unopenedLink_ = *result->paymentUrl();
            // Ties the link to its order; linkState() and keepsChecking() compare this number with
            // that of the checking loop, so it is set before polling starts.
            unopenedLinkTradeNo_ = order.tradeNo;
        }
        startPolling(std::move(order));
    } else if (result->completed()) {
        // A checkout that needs no link is confirmed by the same loop, so the paid status and the
        // paid handler have one source.
        startPolling(std::move(order));
    } else {
        setStatus(Status::paymentRequestFailed);
    }
}

void CheckoutController::startPolling(PaidOrder order)
{
    // The running loop goes on with its own order; the line says the checks go on rather than
    // that the checkout is still being submitted.
    if (polling_) {
        setStatus(Status::checking);
        return;
    }
    // Set before poll() is started, because the coroutine runs at once up to its first suspension,
    // and keepsChecking() and linkState() rely on these fields. The number is copied before the
    // order is moved away.
    polling_ = true;
    pollingTradeNo_ = order.tradeNo;
    checks_ = 0;
    setStatus(Status::checking);
    async::fireAndForget(poll(std::move(order)), QStringLiteral("[Checkout]"));
}

// Asks first and waits afterwards, so the first check comes without delay. The loop ends on a paid
// or cancelled order, or when keepsChecking() says no, which leaves the outcome `unpaid` and is
// reported as a timeout.
QCoro::Task<> CheckoutController::poll(PaidOrder order)
{
    const QPointer<CheckoutController> self(this);
    const V2BoardApi api = api_;
    const std::chrono::milliseconds interval = pollInterval_;
    const async::Wait pause = pollWait_;
    const qint64 startedMs = Clock::msSinceEpoch();
    enum class Outcome { unpaid, paid, cancelled };
    Outcome outcome = Outcome::unpaid;
    int checks = 0;
    while (keepsChecking(order.tradeNo, checks, startedMs)) {
        // A failed check counts as an unpaid one: the payment may still arrive.
        const CallResult<OrderCheck> check
            = co_await settleAs(tag, QStringLiteral("Order check: "), api.checkOrder(order.tradeNo));
        if (!self)
            co_return;
        // Counted for failed checks too, so an unreachable panel cannot keep the loop going past
        // its limits.
        checks_ = ++checks;
        if (check) {
            applog::plain(QStringLiteral("Order check status: ") + check->describe());
            if (check->paid()) {
                outcome = Outcome::paid;
                break;
            }
            if (check->cancelled()) {
                outcome = Outcome::cancelled;
                break;
            }
        }
        co_await async::wait(pause, interval);
        if (!self)
            co_return;
    }
    // A paid or closed order needs its link no more.
    if (outcome != Outcome::unpaid && unopenedLinkTradeNo_ == order.tradeNo)
        linkSettled_ = true;
    if (outcome == Outcome::paid) {
        setStatus(Status::paid);
        if (paidHandler_) {
            // `polling_` is still true while this is awaited, so no second loop starts until the
            // handler has completed.
            const Completion<> closed = paidHandler_(std::move(order));
            co_await closed.wait();
            if (!self)
                co_return;
        }
    } else if (outcome == Outcome::cancelled) {
        setStatus(Status::cancelled);
    } else {
        setStatus(Status::timeout);
    }
    // Signalled once more because linkState() depends on it: after a timeout, a link still on the
    // page goes from `checking` to `stopped`.
    polling_ = false;
    pollingTradeNo_.clear();
    emit changed();
}
