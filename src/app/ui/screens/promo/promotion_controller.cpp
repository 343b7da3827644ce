#include "ui/screens/promo/promotion_controller.h"

#include "core/async.h"
#include "core/formatters.h"
#include "core/money_input.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "panel/finance_unavailable.h"
#include "panel/invite_link.h"
#include "panel/remote_config_service.h"

#include <QPointer>

PromotionController::PromotionController(
    RemoteConfigService& remoteConfig, FinanceApi api, V2BoardApi panelApi, QObject* parent)
    : QObject(parent)
    , remoteConfig_(remoteConfig)
    , api_(std::move(api))
    , panelApi_(std::move(panelApi))
    , lists_(1, [this] { emit changed(); })
{
}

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

QList<InviteCode> PromotionController::codes() const
{
    return invite_ ? invite_->codes().mid(0, 5) : QList<InviteCode>();
}

QString PromotionController::shareUrl(const QString& code) const
{
    return inviteLink(inviteBase_.value_or(QString()).trimmed(), code);
}

QCoro::Task<> PromotionController::reload()
{
    const QPointer<PromotionController> self(this);
    RemoteConfigService* remoteConfig = &remoteConfig_;
    const quint64 generation = ++reloadGeneration_;
    loading_ = true;
    error_.reset();
    emit changed();
    const V2BoardApi panel = panelApi_;
    const FinanceApi api = api_;

    std::optional<InviteFetchData> invite;
    try {
        invite = co_await panel.fetchInviteData();
    } catch (...) {
    }
    if (!self)
        co_return;
    if (invite)
        invite_ = std::move(invite);

    if (!inviteBase_) {
        std::optional<QString> appUrl;
        try {
            appUrl = co_await panel.fetchPanelAppUrl();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (appUrl && !appUrl->trimmed().isEmpty())
            inviteBase_ = appUrl;
    }
    if (!inviteBase_) {
        QString origin;
        try {
            origin = co_await remoteConfig->getActiveDomain();
        } catch (...) {
        }
        if (!self)
            co_return;
        if (!origin.isEmpty())
            inviteBase_ = origin;
    }

    std::optional<PromoOverview> promo;
    std::optional<FinanceOverview> finance;
    bool unavailable = false;
    std::optional<QString> failure;
    try {
        promo = co_await api.promoOverview();
        finance = co_await api.overview();
    } catch (const FinanceUnavailable&) {
        unavailable = true;
    } catch (...) {
        failure = refusalTextOr(std::current_exception(), l10n::tr(u"网络错误，请稍后重试"));
    }
    if (!self || generation != reloadGeneration_)
        co_return;
    if (promo && finance) {
        promo_ = std::move(promo);
        finance_ = std::move(finance);
        native_ = false;
    } else if (unavailable) {
        // Nothing of the module is left to show or to act on.
        native_ = true;
        promo_.reset();
        finance_.reset();
    } else {
        error_ = failure;
    }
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
    generating_ = true;
    emit changed();
    const V2BoardApi panel = panelApi_;
    std::optional<QString> failure;
    std::optional<InviteFetchData> invite;
    try {
        co_await panel.generateInviteCode();
        invite = co_await panel.fetchInviteData();
    } catch (...) {
        failure = refusalTextOr(std::current_exception(), l10n::tr(u"生成失败"));
    }
    if (!self)
        co_return;
    if (invite)
        invite_ = std::move(invite);
    generating_ = false;
    if (failure)
        emit toast(*failure, true);
    emit changed();
}

QStringList PromotionController::withdrawMethods() const
{
    const QStringList methods = finance_ ? finance_->withdrawMethods() : QStringList();
    return methods.isEmpty() ? QStringList {QStringLiteral("USDT-TRC20")} : methods;
}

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
    if (!withdrawEnabled() || withdrawing_ || withdrawProblem(amount, account, method))
        co_return;
    const QPointer<PromotionController> self(this);
    withdrawing_ = true;
    emit changed();
    const FinanceApi api = api_;
    std::optional<QString> failure;
    try {
        co_await api.applyWithdraw(account.trimmed(), amount.trimmed(), method);
    } catch (...) {
        failure = refusalTextOr(std::current_exception(), l10n::tr(u"提交失败"));
    }
    if (!self)
        co_return;
    withdrawing_ = false;
    if (failure) {
        emit toast(*failure, true);
        emit changed();
        co_return;
    }
    emit toast(l10n::tr(u"提现申请已提交，请等待审核"), false);
    tab_ = withdrawals;
    emit changed();
    async::fireAndForget(reload(), QStringLiteral("[Promotion]"));
}

std::optional<QString> PromotionController::transferProblem(const QString& amount, qint64 max)
{
    const std::optional<qint64> fen = finance::yuanToFen(amount);
    if (!fen || *fen <= 0)
        return l10n::tr(u"金额不正确");
    if (*fen > max)
        return l10n::tr(u"超过可用佣金");
    return std::nullopt;
}

QCoro::Task<> PromotionController::transfer(qint64 amount)
{
    if (transferring_ || amount <= 0)
        co_return;
    const QPointer<PromotionController> self(this);
    transferring_ = true;
    emit changed();
    const FinanceApi api = api_;
    std::optional<QString> failure;
    try {
        co_await api.transferCommission(amount);
    } catch (...) {
        failure = refusalTextOr(std::current_exception(), l10n::tr(u"转入失败"));
    }
    if (!self)
        co_return;
    transferring_ = false;
    if (failure) {
        emit toast(*failure, true);
        emit changed();
        co_return;
    }
    emit toast(l10n::trf(u"已转入余额 ¥{v}", {{"v", ::fen(amount)}}), false);
    emit changed();
    async::fireAndForget(reload(), QStringLiteral("[Promotion]"));
}
