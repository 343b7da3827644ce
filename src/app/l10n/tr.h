#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <initializer_list>
#include <utility>

// User texts are written as their Chinese source text and shown through tr. Always call these
// qualified (l10n::tr): inside a QObject class a bare tr is QObject::tr.
namespace l10n {

// The text to show for a Chinese source text, in the interface language, with the edition's
// name after the product name.
QString tr(QStringView source);

// tr, then every "{name}" placeholder filled, in the order the pairs are given:
//   l10n::trf(u"第 {n} 行：{msg}", {{"n", QString::number(line)}, {"msg", message}})
QString trf(QStringView source, std::initializer_list<std::pair<QString, QString>> values);
QString trf(QStringView source, const QList<std::pair<QString, QString>>& values);

} // namespace l10n
