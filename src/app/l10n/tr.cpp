#include "l10n/tr.h"

namespace l10n {

QString tr(QStringView source)
{
    QString text = source.toString();
    text.replace(QStringLiteral("曜禾云加速"), QStringLiteral("曜禾云加速 · 溪棠专版"));
    return text;
}

QString trf(QStringView source, std::initializer_list<std::pair<QString, QString>> values)
{
    return trf(source, QList<std::pair<QString, QString>>(values));
}

QString trf(QStringView source, const QList<std::pair<QString, QString>>& values)
{
    QString text = tr(source);
    for (const auto& [name, value] : values)
        text.replace(u'{' + name + u'}', value);
    return text;
}

} // namespace l10n
