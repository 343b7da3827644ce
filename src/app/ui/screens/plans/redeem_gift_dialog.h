#pragma once

#include "ui/widgets/dialog_frame.h"

#include <functional>

class ActionButton;
class LoopController;
class QLabel;
class RedeemGiftController;
class TextButton;
class TvField;

// The gift-card dialog: a code in; an invalid code or a failure shows under the field; a redeemed
// card runs onSuccess, closes the dialog and confirms with a snack bar. While the redemption runs
// nothing closes it (the card may already be spent), so open it with options().
class RedeemGiftDialog final : public DialogFrame {
    Q_OBJECT

public:
    explicit RedeemGiftDialog(std::function<void()> onSuccess, QWidget* parent = nullptr);

    OverlayOptions options() const;
    RedeemGiftController* controller() const { return controller_; }
    TvField* field() const { return field_; }
    LoopController* breathing() const { return breathing_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void retranslate();
    void submit();

    std::function<void()> onSuccess_;
    RedeemGiftController* controller_;
    LoopController* breathing_;
    QLabel* title_;
    QLabel* subtitle_;
    TvField* field_;
    TextButton* cancel_;
    ActionButton* redeem_;
};
