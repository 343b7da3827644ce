#include "l10n/billing_period.h"

#include "l10n/tr.h"

namespace billing {
namespace {

struct Period {
    QStringView priceKey;
    QStringView shortKey;
    QString (AppLocalizationsMessages::*message)() const;
    const char16_t* tableLabel;
};

const Period periods[periodCount] = {
    {u"month_price", u"monthly", &AppLocalizationsMessages::periodMonthly, u"月付"},
    {u"quarter_price", u"quarterly", &AppLocalizationsMessages::periodQuarterly, u"季付"},
    {u"half_year_price", u"half_yearly", &AppLocalizationsMessages::periodHalfYearly, u"半年付"},
    {u"year_price", u"yearly", &AppLocalizationsMessages::periodYearly, u"年付"},
    {u"two_year_price", u"two_yearly", &AppLocalizationsMessages::periodTwoYears, u"两年付"},
    {u"three_year_price", u"three_yearly", &AppLocalizationsMessages::periodThreeYears, u"三年付"},
    {u"onetime_price", u"onetime", &AppLocalizationsMessages::periodOnetime, u"一次性"},
    {u"reset_price", u"reset_traffic", &AppLocalizationsMessages::periodReset, u"流量重置"},
};

} // namespace

int periodIndex(QStringView key)
{
    for (int i = 0; i < periodCount; ++i)
        if (key == periods[i].priceKey || key == periods[i].shortKey)
            return i;
    return -1;
}

QString periodText(const AppLocalizations* set, QStringView key, const PeriodFallbacks& fallbacks, const QString& other,
    bool translateFallback)
{
    const int i = periodIndex(key);
    if (i < 0 || !fallbacks[i])
        return other;
    if (set)
        return (set->*periods[i].message)();
    return translateFallback ? l10n::tr(fallbacks[i]) : QString::fromUtf16(fallbacks[i]);
}

QString periodTableLabel(const QString& key)
{
    const int i = periodIndex(key);
    return i < 0 ? key : l10n::tr(periods[i].tableLabel);
}

} // namespace billing
