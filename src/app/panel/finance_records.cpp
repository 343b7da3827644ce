#include "panel/finance_records.h"

#include "l10n/tr.h"
#include "panel/record_fields.h"

LedgerRecord LedgerRecord::fromJson(const Json& map)
{
    LedgerRecord r;
    r.type_ = fields::text(map, "type");
    r.account_ = fields::text(map, "account");
    r.amount_ = fields::integer(map, "amount");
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
    return type_;
}

ConsumeRecord ConsumeRecord::fromJson(const Json& map)
{
    ConsumeRecord r;
    r.planName_ = fields::text(map, "plan_name", l10n::tr(u"套餐"));
    r.period_ = fields::text(map, "period");
    r.type_ = fields::text(map, "type", l10n::tr(u"订单"));
    r.paidAmount_ = fields::integer(map, "paid_amount");
    r.balanceAmount_ = fields::integer(map, "balance_amount");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}

DepositOrder DepositOrder::fromJson(const Json& map)
{
    DepositOrder r;
    r.tradeNo_ = fields::text(map, "trade_no");
    r.amount_ = fields::integer(map, "amount");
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
    r.amount_ = fields::integer(map, "amount");
    r.method_ = fields::text(map, "method");
    r.account_ = fields::text(map, "account");
    r.status_ = fields::integer(map, "status");
    r.remark_ = fields::optionalText(map, "remark");
    r.createdAt_ = fields::integer(map, "created_at");
    return r;
}
