#include "l10n/tr.h"

#include "l10n/locale_controller.h"
#include "l10n/translation_table.h"

#include <QVarLengthArray>

#include <cmath>

namespace l10n {

namespace {
// Replaces without building QStrings for the two texts (tr runs for every text of every screen).
void replaceAll(QString& text, QStringView before, QStringView after)
{
    text.replace(before.data(), before.size(), after.data(), after.size());
}

// "{n|item|items}": the first form when the value of n is 1, the second otherwise. English texts
// count with it; Chinese ones need none.
void choosePlurals(QString& text, QStringView name, QStringView value)
{
    QVarLengthArray<QChar, 32> opening;
    opening.append(u'{');
    opening.append(name.data(), name.size());
    opening.append(u'|');
    const QStringView open(opening.constData(), opening.size());
    qsizetype from = 0;
    for (;;) {
        const qsizetype start = text.indexOf(open, from);
        if (start < 0)
            return;
        const qsizetype bar = text.indexOf(u'|', start + open.size());
        const qsizetype close = text.indexOf(u'}', start + open.size());
        if (bar < 0 || close < 0 || bar > close)
            return;
        const QStringView one = QStringView(text).mid(start + open.size(), bar - start - open.size());
        const QStringView other = QStringView(text).mid(bar + 1, close - bar - 1);
        const QString form = (value == u"1" ? one : other).toString();
        text.replace(start, close - start + 1, form);
        from = start + form.size();
    }
}

QString filled(QString text, const std::pair<QString, QString>* begin, const std::pair<QString, QString>* end)
{
    QVarLengthArray<QChar, 32> placeholder;
    for (auto it = begin; it != end; ++it) {
        choosePlurals(text, it->first, it->second);
        placeholder.resize(0);
        placeholder.append(u'{');
        placeholder.append(it->first.constData(), it->first.size());
        placeholder.append(u'}');
        replaceAll(text, QStringView(placeholder.constData(), placeholder.size()), it->second);
    }
    return text;
}
} // namespace

QString tr(QStringView source)
{
    if (LocaleController::isZh()) {
        QString text = source.toString();
        replaceAll(text, productNameZh, productFullNameZh);
        return text;
    }
    const auto english = englishFor(source);
    QString text = english ? english->toString() : source.toString();
    replaceAll(text, productNameEn, productFullNameEn);
    return text;
}

QString trf(QStringView source, std::initializer_list<std::pair<QString, QString>> values)
{
    return filled(tr(source), values.begin(), values.end());
}

QString trf(QStringView source, const QList<std::pair<QString, QString>>& values)
{
    return filled(tr(source), values.constData(), values.constData() + values.size());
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
