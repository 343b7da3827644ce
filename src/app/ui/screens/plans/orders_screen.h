#pragma once

#include "panel/plan.h"
#include "ui/screens/plans/checkout_controller.h"
#include "ui/screens/plans/unpaid_order_dialog.h"

#include "ui/widgets/page_scaffold.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>

class ActionButton;
class AppLocalizations;
class DropDown;
class FailureFace;
class GlowButton;
class PageStack;
class QLabel;
class QVBoxLayout;
class SectionHeader;
class StyledLabel;
class TvField;
class TvTap;

// The order page for one plan: its billing periods, a coupon, the panel's payment methods and Buy,
// which makes the order, opens its payment link outside the program and confirms the payment.
// Once paid, onPaid runs and the success page opens; when that closes with "开始使用" the page
// closes with true. Without a plan it offers "去选择" (onSelectPlan).
class OrdersScreen final : public PageScaffold {
    Q_OBJECT

public:
    explicit OrdersScreen(std::optional<Plan> plan, std::function<void()> onSelectPlan = {},
        std::function<void()> onPaid = {}, std::chrono::milliseconds pollInterval = std::chrono::seconds(1),
        QWidget* parent = nullptr);
    ~OrdersScreen() override;

    CheckoutController* controller() const { return controller_; }
    // What "去选择" runs; none leaves the button disabled.
    void setOnSelectPlan(std::function<void()> onSelectPlan);
    // The status line as shown.
    QString statusText() const;
    QString linkHintText() const;
    // The unpaid-order dialog while it is open.
    UnpaidOrderDialog* unpaidDialog() const { return unpaidDialog_; }

    // The label of a period key in the page's language; any other key is shown as it is.
    static QString periodLabel(const AppLocalizations* loc, const QString& key);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class MethodChip;

    void build();
    void refresh();
    void retranslate();
    void rebuildChips();
    void buy();
    QCoro::Task<> askUnpaid(UnpaidOrder unpaid, Completion<CheckoutController::UnpaidChoice> answer);
    Completion<> paidSeen(PaidOrder order);

    std::function<void()> onSelectPlan_;
    std::function<void()> onPaid_;
    CheckoutController* controller_;
    PageStack* stack_;
    FailureFace* failure_;
    QWidget* content_;
    SectionHeader* header_;
    QWidget* noPlanCard_;
    StyledLabel* noPlanText_;
    ActionButton* goSelect_;
    StyledLabel* planName_;
    DropDown* period_;
    TvField* coupon_;
    GlowButton* buy_;
    SectionHeader* methodsHeader_;
    QWidget* chips_;
    QList<MethodChip*> chipList_;
    QList<qint64> chipIds_;
    StyledLabel* noMethods_;
    StyledLabel* status_;
    // The payment link the system could not open, to be copied.
    QWidget* linkCard_;
    StyledLabel* linkHint_;
    TvField* link_;
    QPointer<UnpaidOrderDialog> unpaidDialog_;
};
