#pragma once

#include "ui/screens/plans/checkout_controller.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/text_button.h"

class StyledLabel;

// Asks what to do with the unpaid order that blocks a new one, showing its plan, period and amount
// as the order list gives them. "取消订单" closes it with "cancel", "继续支付" with "continue";
// a tap outside does not close it.
class UnpaidOrderDialog final : public DialogFrame {
    Q_OBJECT

public:
    explicit UnpaidOrderDialog(UnpaidOrder unpaid, QWidget* parent = nullptr);

    static OverlayOptions options();
    const UnpaidOrder& unpaid() const { return unpaid_; }
    TvTap* cancelButton() const { return cancel_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();

    UnpaidOrder unpaid_;
    StyledLabel* text_;
    StyledLabel* planCaption_ = nullptr;
    StyledLabel* planValue_ = nullptr;
    StyledLabel* periodCaption_ = nullptr;
    StyledLabel* periodValue_ = nullptr;
    StyledLabel* amountCaption_ = nullptr;
    StyledLabel* amountValue_ = nullptr;
    TextButton* cancel_;
    ActionButton* continue_;
};
