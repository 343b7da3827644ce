#include "panel/plan.h"

#include "core/json_readers.h"
#include "panel/record_fields.h"

#include <limits>

namespace {

constexpr qint64 kGigabyte = 1073741824;

qint64 gigabytesToBytes(qint64 gb)
{
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    constexpr qint64 min = std::numeric_limits<qint64>::min();
    if (gb > max / kGigabyte)
        return max;
    if (gb < min / kGigabyte)
        return min;
    return gb * kGigabyte;
}

} // namespace

const QStringList& Plan::priceFields()
{
    static const QStringList fields {
        QStringLiteral("month_price"),
        QStringLiteral("quarter_price"),
        QStringLiteral("half_year_price"),
        QStringLiteral("year_price"),
        QStringLiteral("two_year_price"),
        QStringLiteral("three_year_price"),
        QStringLiteral("onetime_price"),
        QStringLiteral("reset_price"),
    };
    return fields;
}

std::optional<qint64> Plan::price(QStringView field) const
{
    const qsizetype i = priceFields().indexOf(field);
    if (i < 0)
        return std::nullopt;
    return prices_[i];
}

Plan Plan::fromJson(const Json& map)
{
    Plan plan;
    plan.id_ = json::asInt(json::member(map, "id"));
    plan.name_ = json::asString(json::member(map, "name"), QStringLiteral("Plan"));
    plan.transferEnableBytes_ = gigabytesToBytes(json::asInt(json::member(map, "transfer_enable")));
    plan.content_ = json::asStringOrNull(json::member(map, "content"));
    const QStringList& keys = priceFields();
    for (qsizetype i = 0; i < keys.size(); ++i)
        plan.prices_[i] = fields::moneyOrNull(json::member(map, keys[i].toStdString()));
    return plan;
}
