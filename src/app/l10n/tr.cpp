#include "l10n/tr.h"

#include "l10n/locale_controller.h"
#include "l10n/translation_table.h"

#include <cmath>

namespace l10n {

QString tr(QStringView source)
{
    const bool zh = LocaleController::isZh();
    QString text;
    if (zh) {
        text = source.toString();
    } else {
        const auto english = englishFor(source);
        text = english ? english->toString() : source.toString();
    }
    if (zh)
        text.replace(productNameZh.toString(), productFullNameZh.toString());
    else
        text.replace(productNameEn.toString(), productFullNameEn.toString());
    return text;
}

QString trf(QStringView source, std::initializer_list<std::pair<QString, QString>> values)
{
    QString text = tr(source);
    for (const auto& [name, value] : values)
        text.replace(u'{' + name + u'}', value);
    return text;
}

QString trf(QStringView source, const QList<std::pair<QString, QString>>& values)
{
    QString text = tr(source);
    for (const auto& [name, value] : values)
        text.replace(u'{' + name + u'}', value);
    return text;
}

QString valueText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    const double magnitude = std::fabs(value);
    if (magnitude != 0 && (magnitude < 1e-6 || magnitude >= 1e21)) {
        // "1e+21", "1e-7": no padded exponent.
        QString text = QString::number(value, 'e', QLocale::FloatingPointShortest);
        const qsizetype e = text.indexOf(u'e');
        qsizetype digits = e + 2;
        while (digits < text.size() - 1 && text.at(digits) == u'0')
            text.remove(digits, 1);
        return text;
    }
    QString text = QString::number(value, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(u'.'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace l10n
