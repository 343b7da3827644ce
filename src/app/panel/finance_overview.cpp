#include "panel/finance_overview.h"

#include "panel/record_fields.h"

FinanceOverview FinanceOverview::fromJson(const Json& map)
{
    FinanceOverview o;
    o.balance_ = fields::money(map, "balance");
    o.commissionBalance_ = fields::money(map, "commission_balance");
    o.withdrawFrozen_ = fields::money(map, "withdraw_frozen");

    const Json& deposit = fields::object(map, "deposit");
    o.depositEnabled_ = fields::flag(deposit, "enable");
    o.depositMin_ = fields::money(deposit, "min", 1000);
    o.depositMax_ = fields::money(deposit, "max", 500000);
    if (const Json* presets = json::arrayOrNull(deposit, "presets")) {
        for (const Json& element : *presets) {
            const qint64 amount = fields::moneyOrNull(&element).value_or(0);
            if (amount > 0)
                o.depositPresets_ << amount;
        }
    }

    const Json& withdraw = fields::object(map, "withdraw");
    o.withdrawEnabled_ = fields::flag(withdraw, "enable");
    o.withdrawMin_ = fields::money(withdraw, "min", 10000);
    if (const Json* methods = json::arrayOrNull(withdraw, "methods")) {
        for (const Json& element : *methods) {
            const QString method = json::asString(element);
            if (!method.isEmpty())
                o.withdrawMethods_ << method;
        }
    } else {
        o.withdrawMethods_ << QStringLiteral("USDT-TRC20");
    }
    return o;
}
