#include "panel/finance_unavailable.h"

#include "l10n/tr.h"

FinanceUnavailable::FinanceUnavailable()
    : Error(QStringLiteral("财务中心未开通"))
{
}

QString FinanceUnavailable::text() const
{
    return l10n::tr(u"财务中心未开通");
}
