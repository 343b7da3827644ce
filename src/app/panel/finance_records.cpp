#include "panel/finance_records.h"

#include "l10n/billing_period.h"
#include "l10n/tr.h"
#include "panel/record_fields.h"

LedgerRecord LedgerRecord::fromJson(const Json& map)
{
    LedgerRecord r;
    r.type_ = fields::text(map, "type");
    r.account_ = fields::text(map, "account");
    r.amount_ = fields::money(map, "amount");
    r.remark_ = fields::optionalText(map, "remark");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}

QString LedgerRecord::label() const
{
    if (type_ == u"deposit")
        return l10n::tr(u"充值到账");
    if (type_ == u"withdraw_freeze")
        return l10n::tr(u"提现冻结");
    if (type_ == u"withdraw_refund")
        return l10n::tr(u"提现退回");
    if (type_ == u"withdraw_paid")
        return l10n::tr(u"提现已打款");
    // What the program's own "转入余额" writes.
    if (type_ == u"commission_transfer")
        return l10n::tr(u"佣金转入");
    // A panel's internal code means nothing to the person reading the ledger.
    return l10n::tr(u"余额变动");
}

ConsumeRecord ConsumeRecord::fromJson(const Json& map)
{
    ConsumeRecord r;
    r.planName_ = fields::optionalText(map, "plan_name");
    r.period_ = fields::text(map, "period");
    r.type_ = fields::optionalText(map, "type");
    r.paidAmount_ = fields::money(map, "paid_amount");
    r.balanceAmount_ = fields::money(map, "balance_amount");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}

ConsumeRecord ConsumeRecord::fromOrder(const PanelOrder& order)
{
    ConsumeRecord r;
    r.planName_ = order.planName();
    r.period_ = order.period();
    r.periodIsKey_ = true;
    r.orderType_ = order.type();
    r.paidAmount_ = order.totalAmount();
    r.balanceAmount_ = order.balance_amount();
    r.createdAt_ = order.created_at();
    return r;
}

QString ConsumeRecord::planName() const
{
    return planName_ ? *planName_ : l10n::tr(u"套餐");
}

QString ConsumeRecord::period() const
{
    return periodIsKey_ ? billingPeriodLabel(period_) : period_;
}

QString ConsumeRecord::type() const
{
    if (type_)
        return *type_;
    switch (orderType_.value_or(0)) {
    case 1:
        return l10n::tr(u"新购");
    case 2:
        return l10n::tr(u"续费");
    case 3:
        return l10n::tr(u"升级");
    case 4:
        return l10n::tr(u"流量重置");
    default:
        return l10n::tr(u"订单");
    }
}

QString billingPeriodLabel(const QString& key)
{
    return billing::periodTableLabel(key);
}

DepositOrder DepositOrder::fromJson(const Json& map)
{
    DepositOrder r;
    r.tradeNo_ = fields::text(map, "trade_no");
    r.amount_ = fields::money(map, "amount");
    r.usdtAmount_ = fields::optionalText(map, "usdt_amount");
    r.receiveAddress_ = fields::optionalText(map, "receive_address");
    r.paymentUrl_ = fields::optionalText(map, "payment_url");
    r.status_ = fields::integer(map, "status");
    r.expireAt_ = fields::integer(map, "expire_at");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}

WithdrawRecord WithdrawRecord::fromJson(const Json& map)
{
    WithdrawRecord r;
    r.amount_ = fields::money(map, "amount");
    r.method_ = fields::text(map, "method");
    r.account_ = fields::text(map, "account");
    r.status_ = fields::integer(map, "status");
    r.remark_ = fields::optionalText(map, "remark");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}
