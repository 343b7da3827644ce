#include "l10n/tr.h"

namespace l10n {

QString tr(QStringView source)
{
    QString text = source.toString();
    text.replace(QStringLiteral("曜禾云加速"), QStringLiteral("曜禾云加速 · 溪棠专版"));
    return text;
}

} // namespace l10n
