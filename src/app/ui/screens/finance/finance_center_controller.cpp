/*
 * Drives the data of the finance page: reload() fetches the overview and then a record list, and
 * pay() turns the typed amount into an order, has its dialog shown by the function set from
 * outside, and reloads. Changes are told by changed(), after which a view reads the getters again.
 * Coroutines that touch members after a wait first test a QPointer to the controller. paying_ and
 * dialogOpen_ keep a second payment from starting during the first.
 */
#include "ui/screens/finance/finance_center_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/clock.h"
#include "core/formatters.h"
#include "core/money_input.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/finance_unavailable.h"

#include <QPointer>

namespace {

QString logTag()
{
    return QStringLiteral("[Finance]");
}

} // namespace

FinanceCenterController::FinanceCenterController(qint64 balance, FinanceApi api, QObject* parent)
    : QObject(parent)
    , api_(std::move(api))
    , balance_(balance)
    , lists_(
          3, [this] { emit changed(); }, logTag())
{
}

QCoro::Task<> FinanceCenterController::reload()
{
    const QPointer<FinanceCenterController> self(this);
    // The number is taken before the wait. If a second reload() starts meanwhile, the first wakes
    // with 1 against 2 and leaves loading_ alone, which now belongs to the second.
    const quint64 generation = ++reloadGeneration_;
    loading_ = true;
    error_.reset();
    emit changed();
    CallResult<FinanceOverview> answer = co_await settle(logTag(), api_.overview());
    if (!self)
        co_return;
    if (generation != reloadGeneration_)
        co_return;
    if (answer) {
        overview_ = answer.take();
        native_ = false;
    } else if (answer.failure().is<FinanceUnavailable>()) {
        native_ = true;
        tab_ = consumes;
    } else {
        // Other failures set only the error; overview_ and native_ keep what an earlier load gave,
        // and the list is still fetched below.
        error_ = refusalTextOr(answer.failure().error(), l10n::tr(u"网络错误，请稍后重试"));
    }
    loading_ = false;
    emit changed();
    co_await loadList();
}

// Not a coroutine itself: it hands on the loader's task and returns, so its locals are gone while
// the request runs. The lambdas therefore hold api by value; a reference would dangle.
QCoro::Task<> FinanceCenterController::loadList()
{
    const FinanceApi api = api_;
    const auto keepConsumes = [this](QList<ConsumeRecord> list) { consumes_ = std::move(list); };
    if (native_)
        return lists_.load(
            this, consumes, [api] { return api.nativeConsumes(); }, keepConsumes);
    switch (qBound(0, tab_, 2)) {
    case deposits:
        return lists_.load(
            this, deposits, [api] { return ListTabLoader::items(api.deposits()); },
            [this](QList<DepositOrder> list) { deposits_ = std::move(list); });
    case consumes:
        return lists_.load(
            this, consumes, [api] { return ListTabLoader::items(api.consumes()); }, keepConsumes);
    default:
        return lists_.load(
            this, ledger, [api] { return ListTabLoader::items(api.ledger()); },
            [this](QList<LedgerRecord> list) { ledger_ = std::move(list); });
    }
}

void FinanceCenterController::selectTab(int tab)
{
    if (native_)
        return;
    tab_ = qBound(0, tab, 2);
    emit changed();
    async::fireAndForget(loadList(), QStringLiteral("[Finance]"));
}

QList<qint64> FinanceCenterController::presets() const
{
    if (overview_ && !overview_->depositPresets().isEmpty())
        return overview_->depositPresets();
    return {5000, 10000, 20000, 50000, 100000};
}

void FinanceCenterController::choosePreset(qint64 amount)
{
    // 5000 puts "50" into the field. The text is set directly, since typeAmount() would clear the
    // mark just made.
    preset_ = amount;
    amountText_ = fen(amount);
    emit changed();
}

QString FinanceCenterController::typeAmount(const QString& text)
{
    amountText_ = finance::keepAmountPrefix(text);
    preset_.reset();
    emit changed();
    return amountText_;
}

QCoro::Task<bool> FinanceCenterController::showDialog(DepositOrder order)
{
    if (!dialog_)
        co_return false;
    const QPointer<FinanceCenterController> self(this);
    dialogOpen_ = true;
    emit changed();
    // The copy keeps the function and its captures alive through the wait, even if the controller
    // and its dialog_ are deleted meanwhile.
    const DepositDialog dialog = dialog_;
    const bool credited = co_await dialog(std::move(order));
    if (self) {
        dialogOpen_ = false;
        emit changed();
    }
    co_return credited;
}

QCoro::Task<> FinanceCenterController::pay()
{
    if (!overview_ || !overview_->depositEnabled() || paying_ || dialogOpen_)
        co_return;
    // The fen value serves only the checks; the trimmed text is what gets sent. "12.5" is compared
    // as 1250, and an amount equal to either limit passes.
    const QString text = amountText_.trimmed();
    const std::optional<qint64> amount = finance::yuanToFen(text);
    if (!amount || *amount <= 0) {
        emit toast(l10n::tr(u"请选择或输入充值金额"), true);
        co_return;
    }
    const qint64 min = overview_->depositMin();
    const qint64 max = overview_->depositMax();
    if (*amount < min || *amount > max) {
        emit toast(l10n::trf(u"单笔充值 {a} – {b} 元", {{"a", fen(min)}, {"b", fen(max)}}), true);
        co_return;
    }
    const QPointer<FinanceCenterController> self(this);
    // Set before the wait so that a second tap returns at the top; it stays set through the dialog
    // and the reload.
    paying_ = true;
    emit changed();
    const CallResult<DepositOrder> created = co_await settle(logTag(), api_.createDeposit(text));
    if (!self)
        co_return;
    const QString notPlaced = l10n::tr(u"下单失败，请稍后再试");
    std::optional<QString> failure;
    if (!created) {
        failure = refusalTextOr(created.failure().error(), notPlaced);
    } else if (created->trade_no().isEmpty()) {
        failure = notPlaced;
    } else {
        const CallResult<bool> credited = co_await settle(logTag(), showDialog(*created));
        if (!self)
            co_return;
        if (!credited) {
            failure = refusalTextOr(credited.failure().error(), notPlaced);
        } else {
            if (*credited)
                emit toast(l10n::trf(u"充值 {v} 元已到账", {{"v", fen(created->amount())}}), false);
            // The reload follows whether or not the order was credited. The tab is set first
            // because reload() loads the list of tab_.
            tab_ = deposits;
            co_await reload();
            if (!self)
                co_return;
        }
    }
    if (failure)
        emit toast(*failure, true);
    paying_ = false;
    emit changed();
}

std::optional<DepositOrder> FinanceCenterController::continuable() const
{
    // Milliseconds are cut to seconds to compare with expire_at(); an order that expires in the
    // current second no longer counts.
    const qint64 now = Clock::msSinceEpoch() / 1000;
    for (const DepositOrder& d : deposits_) {
        if (d.status() == 0 && d.payment_url() && d.expire_at() > now)
            return d;
    }
    return std::nullopt;
}

QCoro::Task<> FinanceCenterController::continuePaying()
{
    if (paying_ || dialogOpen_)
        co_return;
    // Looked up again at the tap, so an order that expired after the button was drawn gets no
    // dialog.
    const std::optional<DepositOrder> order = continuable();
    if (!order)
        co_return;
    const QPointer<FinanceCenterController> self(this);
    co_await showDialog(*order);
    if (!self)
        co_return;
    co_await reload();
}
