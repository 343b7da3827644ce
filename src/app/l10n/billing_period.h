#pragma once

#include "l10n/app_localizations.h"

#include <QString>
#include <QStringView>

#include <array>

// The panel's billing periods, in the order plans sell them: month, quarter, half year, year, two
// years, three years, one-time, traffic reset. Each is named by a plan's price field
// ("month_price") and, in what the panel's order list gives back, also by a short form
// ("monthly").
namespace billing {

inline constexpr int periodCount = 8;

// A page's own text for each period, in the order above, for where there is no message set; a
// null entry is a period the page gives no label.
using PeriodFallbacks = std::array<const char16_t*, periodCount>;

// The index of the period that `key` names in either form, or -1.
int periodIndex(QStringView key);

// The period's message of `set` (through `l10n::tr` of the fallback when there is no set, if
// `translateFallback`), else `other` for a key that names no period or one the page gives no label.
QString periodText(const AppLocalizations* set, QStringView key, const PeriodFallbacks& fallbacks, const QString& other,
    bool translateFallback = false);

// The period's label in the interface language through the translation table, without the
// message set (the finance records' "月付", "季付", …); the key itself for anything else.
QString periodTableLabel(const QString& key);

} // namespace billing
