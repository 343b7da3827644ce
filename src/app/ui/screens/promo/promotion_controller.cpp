/*
 * Loads and holds the promotion data and runs the actions on it, announcing state through
 * changed() and outcomes through toast(). reload() fetches the invite data, the base of the links
 * and then both overviews, whose outcome decides native_; loadList() comes last because it picks
 * its request by that flag. reload() and the actions await their requests through settle(), so a
 * failure arrives as a value to branch on. They copy what they need before suspending and test a
 * QPointer afterwards, since the controller may be destroyed while a request is pending.
 */
#include "ui/screens/promo/promotion_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/formatters.h"
#include "core/money_input.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/finance_unavailable.h"
#include "panel/invite_link.h"
#include "panel/remote_config_service.h"

#include <QPointer>

namespace {

const QString tag = QStringLiteral("[Promotion]");

struct Overviews {
    PromoOverview promo;
    FinanceOverview finance;
};

// Awaits both requests in turn, so a throw from either skips the co_return and the caller sees one
// failure instead of half a result. The api is taken by value because the coroutine frame must own
// it across the suspensions.
QCoro::Task<Overviews> fetchOverviews(FinanceApi api)
{
    PromoOverview promo = co_await api.promoOverview();
    FinanceOverview finance = co_await api.overview();
    co_return Overviews {std::move(promo), std::move(finance)};
}

} // namespace

// loadList() uses index 0 for each kind of list, so they share one loading and error state in the
// loader.
PromotionController::PromotionController(
    RemoteConfigService& remoteConfig, FinanceApi api, V2BoardApi panelApi, QObject* parent)
    : QObject(parent)
    , remoteConfig_(remoteConfig)
    , api_(std::move(api))
    , panelApi_(std::move(panelApi))
    , lists_(1, [this] { emit changed(); })
{
}

// The overview wins whenever it is present; the invite statistics stand in before it is first
// filled and after reload() has reset it. With neither loaded the result is 0, which makes
// withdrawProblem() refuse any positive amount.
qint64 PromotionController::withdrawable() const
{
    if (promo_)
        return promo_->commission_balance();
    return invite_ ? invite_->stat().availableCommission().toInt() : 0;
}

qint64 PromotionController::totalCommission() const
{
    if (promo_)
        return promo_->totalEarned();
    return invite_ ? invite_->stat().totalCommission().toInt() : 0;
}

qint64 PromotionController::pendingCommission() const
{
    if (promo_)
        return promo_->pending_commission();
    return invite_ ? invite_->stat().pendingCommission().toInt() : 0;
}

// Seven codes give the first five, three give all three, and no invite data gives an empty list.
QList<InviteCode> PromotionController::codes() const
{
    return invite_ ? invite_->codes().mid(0, 5) : QList<InviteCode>();
}

// The base is trimmed here because reload() stores it as received.
QString PromotionController::shareUrl(const QString& code) const
{
    return inviteLink(inviteBase_.value_or(QString()).trimmed(), code);
}

QCoro::Task<> PromotionController::reload()
{
    const QPointer<PromotionController> self(this);
    RemoteConfigService* remoteConfig = &remoteConfig_;
    // Numbers this run. If a second reload() starts meanwhile, the first finds 1 against 2 after
    // the overviews and leaves, so the second one sets the result and clears loading_.
    const quint64 generation = ++reloadGeneration_;
    loading_ = true;
    error_.reset();
    emit changed();
    const V2BoardApi panel = panelApi_;
    const FinanceApi api = api_;

    // The invite data and the links' base are the log's when they fail: the page shows what it has.
    CallResult<InviteFetchData> invite = co_await settle(tag, panel.fetchInviteData());
    if (!self)
        co_return;
    if (invite)
        invite_ = invite.take();

    // A base once found is kept for the controller's lifetime, and later reloads skip both
    // lookups. The panel's own address is asked for first; a blank one leaves the choice to the
    // active domain below.
    if (!inviteBase_) {
        const CallResult<std::optional<QString>> appUrl = co_await settle(tag, panel.fetchPanelAppUrl());
        if (!self)
            co_return;
        if (appUrl && *appUrl && !(*appUrl)->trimmed().isEmpty())
            inviteBase_ = *appUrl;
    }
    if (!inviteBase_) {
        const CallResult<QString> origin = co_await settle(tag, remoteConfig->getActiveDomain());
        if (!self)
            co_return;
        if (origin && !origin->isEmpty())
            inviteBase_ = *origin;
    }

    CallResult<Overviews> overviews = co_await settle(tag, fetchOverviews(api));
    if (!self || generation != reloadGeneration_)
        co_return;
    // FinanceUnavailable alone switches to native mode. Another failure sets error_ but keeps the
    // earlier overviews and mode, so figures already loaded stay visible.
    const bool unavailable = !overviews && overviews.failure().is<FinanceUnavailable>();
    if (overviews) {
        promo_ = std::move(overviews->promo);
        finance_ = std::move(overviews->finance);
        native_ = false;
    } else if (unavailable) {
        // Nothing of the module is left to show or to act on.
        native_ = true;
        promo_.reset();
        finance_.reset();
    } else {
        error_ = refusalTextOr(overviews.failure().error(), l10n::tr(u"网络错误，请稍后重试"));
    }
    // Cleared before the list is requested, so the figures need not wait for the list, which
    // reports its own loading state.
    loading_ = false;
    emit changed();
    co_await loadList();
}

QCoro::Task<> PromotionController::loadList()
{
    if (native_) {
        const V2BoardApi panel = panelApi_;
        return lists_.load(
            this, 0, [panel] { return panel.fetchInviteDetails(); },
            [this](QList<InviteDetail> list) { nativeDetails_ = std::move(list); });
    }
    const FinanceApi api = api_;
    if (tab_ == Tab::records) {
        return lists_.load(
            this, 0, [api] { return ListTabLoader::items(api.promoRecords()); },
            [this](QList<PromoRecord> list) { records_ = std::move(list); });
    }
    if (tab_ == Tab::invitees) {
        // Copied so that the request keeps the level chosen when it was started, even if level_
        // changes later.
        const int level = level_;
        return lists_.load(
            this, 0, [api, level] { return ListTabLoader::items(api.invitees(level)); },
            [this](QList<Invitee> list) { invitees_ = std::move(list); });
    }
    return lists_.load(
        this, 0, [api] { return ListTabLoader::items(api.withdrawals()); },
        [this](QList<WithdrawRecord> list) { withdrawals_ = std::move(list); });
}

void PromotionController::selectTab(int tab)
{
    if (native_)
        return;
    // Out-of-range values are clamped: 5 becomes 2 and -1 becomes 0.
    tab_ = qBound(0, tab, 2);
    emit changed();
    async::fireAndForget(loadList(), QStringLiteral("[Promotion]"));
}

void PromotionController::selectLevel(int level)
{
    level_ = qBound(1, level, 3);
    emit changed();
    async::fireAndForget(loadList(), QStringLiteral("[Promotion]"));
}

QCoro::Task<> PromotionController::generateCode()
{
    if (generating_)
        co_return;
    const QPointer<PromotionController> self(this);
    // Set before the first suspension, so a second call made while the request is pending returns
    // at once.
    generating_ = true;
    emit changed();
    const V2BoardApi panel = panelApi_;
    const CallResult<void> generated = co_await settle(tag, panel.generateInviteCode());
    std::optional<CallResult<InviteFetchData>> invite;
    if (generated)
        invite = co_await settle(tag, panel.fetchInviteData());
    if (!self)
        co_return;
    // invite is filled exactly when generation succeeded, which is what makes dereferencing it
    // valid here. Both steps must succeed before invite_ is replaced; otherwise the codes already
    // shown stay.
    const std::optional<CallFailure> failure = generated ? invite->failed() : generated.failed();
    if (!failure)
        invite_ = invite->take();
    generating_ = false;
    if (failure)
        emit toast(refusalTextOr(failure->error(), l10n::tr(u"生成失败")), true);
    emit changed();
}

QStringList PromotionController::withdrawMethods() const
{
    const QStringList methods = finance_ ? finance_->withdrawMethods() : QStringList();
    return methods.isEmpty() ? QStringList {QStringLiteral("USDT-TRC20")} : methods;
}

// The first failed check decides the message. With a minimum of 10000 fen and 20000 available,
// "50" gives 5000 and is too low, "300" gives 30000 and is too much, while "100" passes because
// both limits are inclusive. Without a finance overview the minimum is 0.
std::optional<QString> PromotionController::withdrawProblem(
    const QString& amount, const QString& account, const QString& method) const
{
    const std::optional<qint64> fen = finance::yuanToFen(amount);
    if (!fen || *fen <= 0)
        return l10n::tr(u"金额不正确");
    const qint64 min = finance_ ? finance_->withdrawMin() : 0;
    if (*fen < min)
        return l10n::trf(u"低于最低提现金额 ¥{b}", {{"b", ::fen(min)}});
    if (*fen > withdrawable())
        return l10n::tr(u"超过可用佣金");
    const QString a = account.trimmed();
    if (a.isEmpty())
        return l10n::tr(u"请填写收款账号");
    // Payouts are made by hand: a mistyped address cannot be taken back.
    if (method.contains(QStringLiteral("TRC20")) && !finance::isTronAddress(a))
        return l10n::tr(u"收款地址格式不正确：应为 T 开头的 34 位地址");
    return std::nullopt;
}

QCoro::Task<> PromotionController::withdraw(QString account, QString amount, QString method)
{
    // withdrawEnabled() needs finance_, so nothing is sent in native mode. The input is checked
    // again against the current figures, which may have changed since the dialog was opened.
    if (!withdrawEnabled() || withdrawing_ || withdrawProblem(amount, account, method))
        co_return;
    const QPointer<PromotionController> self(this);
    withdrawing_ = true;
    emit changed();
    const FinanceApi api = api_;
    const CallResult<void> applied
        = co_await settle(tag, api.applyWithdraw(account.trimmed(), amount.trimmed(), method));
    if (!self)
        co_return;
    withdrawing_ = false;
    if (!applied) {
        emit toast(refusalTextOr(applied.failure().error(), l10n::tr(u"提交失败")), true);
        emit changed();
        co_return;
    }
    emit toast(l10n::tr(u"提现申请已提交，请等待审核"), false);
    // Chosen before reload(), whose closing loadList() then fetches the withdrawals along with the
    // refreshed figures.
    tab_ = withdrawals;
    emit changed();
    async::fireAndForget(reload(), QStringLiteral("[Promotion]"));
}

// Being static, it takes the limit from the caller. With max 5000, "50" gives 5000 and passes,
// while "50.01" gives 5001 and is refused.
std::optional<QString> PromotionController::transferProblem(const QString& amount, qint64 max)
{
    const std::optional<qint64> fen = finance::yuanToFen(amount);
    if (!fen || *fen <= 0)
        return l10n::tr(u"金额不正确");
    if (*fen > max)
        return l10n::tr(u"超过可用佣金");
    return std::nullopt;
}

// The amount is in fen. Only its sign is checked here, so the upper limit has to be checked with
// transferProblem() beforehand.
QCoro::Task<> PromotionController::transfer(qint64 amount)
{
    if (transferring_ || amount <= 0)
        co_return;
    const QPointer<PromotionController> self(this);
    transferring_ = true;
    emit changed();
    const FinanceApi api = api_;
    const CallResult<void> transferred = co_await settle(tag, api.transferCommission(amount));
    if (!self)
        co_return;
    transferring_ = false;
    if (!transferred) {
        emit toast(refusalTextOr(transferred.failure().error(), l10n::tr(u"转入失败")), true);
        emit changed();
        co_return;
    }
    emit toast(l10n::trf(u"已转入余额 ¥{v}", {{"v", ::fen(amount)}}), false);
    emit changed();
    async::fireAndForget(reload(), QStringLiteral("[Promotion]"));
}
