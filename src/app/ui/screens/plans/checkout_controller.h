#pragma once

#include "core/async.h"
#include "core/completion.h"
#include "panel/panel_order.h"
#include "panel/payment_method.h"
#include "panel/plan.h"
#include "panel/v2board_api.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

class UrlLauncher;

// The order the panel refused a new one for: its trade number and, when the order list has it,
// the order as listed (plan, period, amount).
struct UnpaidOrder {
    QString tradeNo;
    std::optional<PanelOrder> order;
};

// An order being paid: its trade number and the plan and period it was made for, fixed when it
// was checked out.
struct PaidOrder {
    QString tradeNo;
    Plan plan;
    QString period;
};

// The order page without its widgets: the billing periods a plan prices, the payment methods,
// and Buy: save the order, check it out with the chosen method, open the payment link through the
// URL launcher, then check the order's state until it is paid, cancelled or 60 checks have passed.
// A link the system cannot open is kept for the person to copy, and the order is checked all the
// same, for up to 15 minutes: paying on another device takes longer than a minute.
// An unpaid order that blocks a new one is offered to the person (the prompt) to cancel or to pay.
// Buy is refused while an order is being made; once its checkout has answered, Buy may be pressed
// again while the checks go on (no second check loop starts). Answers that arrive after the
// controller has gone change nothing.
class CheckoutController final : public QObject {
    Q_OBJECT

public:
    enum class Status {
        none,
        selectPlanFirst,
        orderCreationFailed,
        purchaseFailed, // detail: the save's failure
        submitting,
        paymentFailed, // detail: the checkout's failure
        paymentRequestFailed,
        cancelling,
        cancelled,
        cancelFailed, // detail: the cancel's failure
        checking,
        paid,
        timeout,
    };
    enum class UnpaidChoice { none, cancel, proceed };
    // What the box with a link the system could not open can say of it.
    enum class LinkState {
        none, // no such link (or its order was paid or closed)
        checking, // its order is being checked
        stopped, // its order is no longer checked
    };

    // Asks the person; the choice comes when what it gives completes.
    using UnpaidPrompt = std::function<Completion<UnpaidChoice>(UnpaidOrder)>;
    // Runs once the order is seen paid; the confirmation counts as running until what it gives
    // completes (the success page has closed).
    using PaidHandler = std::function<Completion<>(PaidOrder)>;

    static constexpr int maxChecks = 60;
    // How long an order whose link is shown to copy is checked for.
    static constexpr std::chrono::minutes copiedLinkLimit {15};

    // The launcher opens the payment link.
    CheckoutController(UrlLauncher& launcher, std::optional<Plan> plan,
        std::chrono::milliseconds pollInterval = std::chrono::seconds(1), QObject* parent = nullptr);

    const std::optional<Plan>& plan() const { return plan_; }
    const QStringList& periods() const { return periods_; }
    const QString& selectedPeriod() const { return selectedPeriod_; }
    void setSelectedPeriod(const QString& period);

    bool methodsLoading() const { return methodsLoading_; }
    const std::optional<QList<PaymentMethod>>& methods() const { return methods_; }
    bool methodsFailed() const { return methodsFailed_; }
    // The panel's message when the method load was refused; none for any other failure.
    const std::optional<QString>& methodsFailureMessage() const { return methodsFailureMessage_; }
    std::optional<qint64> selectedMethodId() const { return selectedMethod_; }
    void selectMethod(qint64 id);

    bool loading() const { return loading_; }
    bool polling() const { return polling_; }
    // Buy may be pressed: neither an order nor a confirmation runs, and there is a method to pay with.
    bool canBuy() const;
    Status status() const { return status_; }
    const QString& statusDetail() const { return statusDetail_; }
    // The payment link of the order being confirmed when the system could not open it; none when
    // it was opened or there is none. A new order drops it.
    const std::optional<QString>& unopenedLink() const { return unopenedLink_; }
    LinkState linkState() const;
    // The checks made by the running (or last) confirmation.
    int checksMade() const { return checks_; }
    // Replaces the pause between checks (tests); a null one is a real pause.
    void setPollWait(async::Wait wait) { pollWait_ = std::move(wait); }

    void setUnpaidPrompt(UnpaidPrompt prompt) { prompt_ = std::move(prompt); }
    void setPaidHandler(PaidHandler handler) { paidHandler_ = std::move(handler); }

    QCoro::Task<> loadMethods();
    // Makes and pays an order of the selected period with the trimmed coupon (none when blank).
    QCoro::Task<> buy(QString coupon);

    // The price keys a plan has a price for (0 counts), in the fixed period order; "month_price"
    // alone when it has none or there is no plan.
    static QStringList availablePeriods(const std::optional<Plan>& plan);
    // The trade number in a refusal's text: the first run of 18 or more digits; else "UNKNOWN"
    // when the text speaks of an unpaid or pending order; else none.
    static std::optional<QString> unpaidTradeNo(const QString& text);
    // A payment link that may be opened: it begins with "http", "alipays://" or "weixin://" as
    // written, and its scheme is exactly http or https with a host, alipays or weixin.
    static std::optional<QUrl> openablePaymentLink(const QString& text);

signals:
    void changed();

private:
    QCoro::Task<> handleRefusal(std::exception_ptr failure);
    QCoro::Task<> checkout(PaidOrder order);
    QCoro::Task<> cancelOrder(QString tradeNo);
    void startPolling(PaidOrder order);
    // Whether the confirmation of `tradeNo` goes on after its check number `checks`.
    bool keepsChecking(const QString& tradeNo, int checks, qint64 startedMs) const;
    QCoro::Task<> poll(PaidOrder order);
    void setStatus(Status status, QString detail = {});

    UrlLauncher& launcher_;
    V2BoardApi api_;
    std::chrono::milliseconds pollInterval_;
    std::optional<Plan> plan_;
    QStringList periods_;
    QString selectedPeriod_;
    bool methodsLoading_ = false;
    std::optional<QList<PaymentMethod>> methods_;
    bool methodsFailed_ = false;
    std::optional<QString> methodsFailureMessage_;
    std::optional<qint64> selectedMethod_;
    bool loading_ = false;
    bool polling_ = false;
    Status status_ = Status::none;
    QString statusDetail_;
    int checks_ = 0;
    std::optional<QString> unopenedLink_;
    // The order the unopened link pays, and the one the running confirmation checks.
    QString unopenedLinkTradeNo_;
    QString pollingTradeNo_;
    bool linkSettled_ = false;
    async::Wait pollWait_;
    quint64 methodsGeneration_ = 0;
    UnpaidPrompt prompt_;
    PaidHandler paidHandler_;
};
