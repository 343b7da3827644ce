#pragma once

#include "ui/widgets/page_scaffold.h"

#include <QCoroTask>

class InviteController;
class LoopController;
class PageStack;
class QLabel;
class QVBoxLayout;

// The invite page: the panel's invite statistics on two breathing cards, the invite codes with
// share and copy, the button that makes a new code, and the commission details. The page of
// InviteController. Element keys: "invite-retry", "invite-share-<i>", "invite-copy-<i>",
// "invite-generate", "invite-available", "invite-pending", "invite-total", "invite-registered",
// "invite-rate".
class InviteScreen final : public PageScaffold {
    Q_OBJECT

public:
    explicit InviteScreen(QWidget* parent = nullptr);

    InviteController* controller() const { return controller_; }
    LoopController* breathing() const { return breathing_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    class GenerateButton;

    void refresh();
    QWidget* buildStats();
    QCoro::Task<> share(QString code);
    QCoro::Task<> reload();

    InviteController* controller_;
    LoopController* breathing_;
    PageStack* stack_;
    QLabel* failure_;
    QWidget* cards_ = nullptr;
    QVBoxLayout* content_;
    QVBoxLayout* codes_;
    QVBoxLayout* details_;
    GenerateButton* generate_;
};
