#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <initializer_list>
#include <optional>
#include <utility>

// User texts are written as their Chinese source text and shown through tr. Always call these
// qualified (l10n::tr): inside a QObject class a bare tr is QObject::tr.
//
// A text is computed when a screen builds it; on a change of language every widget gets
// QEvent::LanguageChange and sets its texts again (see LocaleController).
namespace l10n {

// The Chinese product name and its English form; tr appends the edition to both.
inline constexpr QStringView productNameZh = u"曜禾云加速";
inline constexpr QStringView productNameEn = u"Quorvi Cloud";
inline constexpr QStringView productFullNameZh = u"曜禾云加速 · 溪棠专版";
inline constexpr QStringView productFullNameEn = u"Quorvi Cloud · Lumeno Edition";

// The text to show for a Chinese source text, in the interface language, with the edition's
// name after the product name. In English a text without a table row stays Chinese.
QString tr(QStringView source);

// tr, then every "{name}" placeholder filled, in the order the pairs are given:
//   l10n::trf(u"第 {n} 行：{msg}", {{"n", QString::number(line)}, {"msg", message}})
// Values are inserted as they are (not translated); a placeholder without a pair stays.
QString trf(QStringView source, std::initializer_list<std::pair<QString, QString>> values);
QString trf(QStringView source, const QList<std::pair<QString, QString>>& values);

// The text form of a placeholder value: a number in decimal, none as "null".
//   l10n::trf(u"重复 {n} 条", {{"n", l10n::valueText(count)}})
template <std::integral T>
requires(!std::same_as<T, bool>) QString valueText(T value)
{
    return QString::number(value);
}
// Shortest form that reads back as the same number, with ".0" on whole numbers ("2.0", "0.1").
QString valueText(double value);
inline QString valueText(std::nullptr_t)
{
    return QStringLiteral("null");
}
inline QString valueText(const QString& value)
{
    return value;
}
template <typename T>
QString valueText(const std::optional<T>& value)
{
    return value ? valueText(*value) : QStringLiteral("null");
}

} // namespace l10n
