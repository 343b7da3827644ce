#pragma once

#include <QString>
#include <QStringView>

// User texts are written as their Chinese source text and shown through tr. Always call these
// qualified (l10n::tr): inside a QObject class a bare tr is QObject::tr.
namespace l10n {

QString tr(QStringView source);

} // namespace l10n
