/*
 * Collects the payout method, amount and account for a withdrawal and closes with them as a
 * WithdrawRequest, or with false on cancel. The constructor builds the fields, chooseMethod()
 * records the selected index, and refresh() brings the chips and the account hint in line with it.
 * submit() runs the caller's check first and keeps the dialog open with the message if it reports
 * a problem.
 */
#include "ui/screens/promo/withdraw_dialog.h"

#include "core/formatters.h"
#include "l10n/tr.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/flush_layout.h"
#include "ui/kit/labels.h"
#include "ui/kit/tv_tap.h"
#include "ui/widgets/action_button.h"
#include "ui/widgets/ledger/fin_field.h"

#include <QLabel>
#include <QVBoxLayout>

// An empty method list is replaced by one default entry, so methods_ has an entry for the initial
// selection.
WithdrawDialog::WithdrawDialog(qint64 withdrawable, qint64 minimum, QStringList methods, Check check, QWidget* parent)
    : DialogFrame(l10n::tr(u"申请提现"), parent)
    , methods_(methods.isEmpty() ? QStringList {QStringLiteral("USDT-TRC20")} : std::move(methods))
    , check_(std::move(check))
{
    setMaxWidth(380 + 2 * 24);
    setTitleIcon(AppIcon::outbox);
    reserveMessageLine();
    auto* content = new QWidget;
    auto* column = kit::flushColumn(content, 12);
    column->addWidget(kit::textLabel(
        l10n::trf(u"可提现佣金 ¥{a} · 最低 ¥{b}", {{"a", fen(withdrawable)}, {"b", fen(minimum)}}), 13, Theme::muted));
    // A single method leaves nothing to choose, so no chips are made and chips_ stays empty;
    // refresh() then updates just the hint.
    if (methods_.size() >= 2) {
        auto* chips = new QWidget;
        auto* flow = new FlowLayout(chips, 8, 8);
        for (int i = 0; i < methods_.size(); ++i) {
            auto* chip = new ActionButton(ActionButton::Kind::secondary, methods_[i], [this, i] { chooseMethod(i); });
            chip->setObjectName(QStringLiteral("withdraw-method-%1").arg(i));
            chip->setHeight(34);
            flow->addWidget(chip);
            chips_ << chip;
        }
        column->addWidget(chips);
    }
    amount_ = new FinField(l10n::tr(u"提现金额（元）"), true);
    amount_->setObjectName(QStringLiteral("withdraw-amount"));
    column->addWidget(amount_);
    account_ = new FinField(QString());
    account_->setObjectName(QStringLiteral("withdraw-account"));
    column->addWidget(account_);
    QLabel* note
        = kit::textLabel(l10n::tr(u"提交后对应佣金会被冻结，人工审核打款后到账；驳回会自动退回。"), 12, Theme::muted);
    note->setWordWrap(true);
    // A fixed width gives the wrapped lines their height before the dialog is sized.
    content->setFixedWidth(contentWidth);
    // Word wrap must already be on, so that the height covers the wrapped lines at this width.
    note->setMinimumHeight(note->heightForWidth(contentWidth));
    column->addWidget(note);
    setContent(content);
    addAction(l10n::tr(u"取消"), ActionKind::text, [this] {
        close(false);
    })->setObjectName(QStringLiteral("withdraw-cancel"));
    addAction(l10n::tr(u"提交"), ActionKind::primary, [this] {
        submit();
    })->setObjectName(QStringLiteral("withdraw-submit"));
    // Has to follow the creation of the chips and account_, both of which it touches; it gives the
    // initial method its highlight and hint.
    refresh();
}

void WithdrawDialog::chooseMethod(int index)
{
    if (index < 0 || index >= methods_.size())
        return;
    method_ = index;
    refresh();
}

void WithdrawDialog::refresh()
{
    for (int i = 0; i < chips_.size(); ++i) {
        chips_[i]->setKind(i == method_ ? ActionButton::Kind::primary : ActionButton::Kind::secondary);
        chips_[i]->setBordered(i != method_);
    }
    // Looks for the same "TRC20" substring that makes PromotionController::withdrawProblem()
    // require a Tron address, so the hint and the check should change together.
    account_->setHint(method().contains(QStringLiteral("TRC20")) ? l10n::tr(u"USDT-TRC20 收款地址（T 开头）")
                                                                 : l10n::tr(u"收款账号"));
}

void WithdrawDialog::submit()
{
    const WithdrawRequest request {account_->text(), amount_->text(), method()};
    if (check_) {
        // The check takes the amount first, whereas WithdrawRequest starts with the account. Both
        // are strings, so a swapped order would still compile. The texts are passed on as typed;
        // PromotionController::withdraw() trims them before sending.
        if (const std::optional<QString> problem = check_(request.amount, request.account, request.method)) {
            setMessage(*problem);
            return;
        }
    }
    close(request);
}
