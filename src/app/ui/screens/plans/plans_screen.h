#pragma once

#include "panel/plan.h"

#include <QWidget>

#include <functional>

class FailureFace;
class PageStack;
class PlansController;
class QVBoxLayout;

// The plans tab: one card per plan the panel sells, the gift-card entry, refresh and retry. A card
// opens the order page for its plan; onCheckout runs with that plan once the order page closes
// with true (a confirmed payment).
class PlansScreen final : public QWidget {
    Q_OBJECT

public:
    using OrderPageFactory = std::function<QWidget*(const Plan&)>;

    explicit PlansScreen(std::function<void(const Plan&)> onCheckout, QWidget* parent = nullptr);

    PlansController* controller() const { return controller_; }
    // What a card opens: a page that closes with true after a paid order.
    void setOrderPageFactory(OrderPageFactory factory) { orderPage_ = std::move(factory); }
    // Runs after a gift card was redeemed: the balance or plan it gave shows elsewhere too.
    void setOnRedeemed(std::function<void()> onRedeemed) { onRedeemed_ = std::move(onRedeemed); }

    // The price line of a card ("¥15" and "/月付"), in the page's language.
    static QString priceText(const Plan& plan);
    QString suffixText(const Plan& plan) const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void reload();
    void openOrder(const Plan& plan);
    void showRedeemDialog();
    QWidget* buildRedeemButton();
    QWidget* buildCard(const Plan& plan, int index);

    std::function<void(const Plan&)> onCheckout_;
    OrderPageFactory orderPage_;
    std::function<void()> onRedeemed_;
    PlansController* controller_;
    PageStack* stack_;
    QWidget* waiting_;
    FailureFace* failure_;
    QWidget* list_ = nullptr;
    QVBoxLayout* listHolder_;
};
