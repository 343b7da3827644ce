#pragma once

#include <QList>
#include <QStringView>

#include <optional>
#include <utility>

// The fixed Chinese-to-English table that tr uses in English. It is built into the program from
// translations.json; keys are the Chinese source texts exactly as the call sites pass them.
namespace l10n {

// The English text of a source text; none when the table has no row for it. Matching is
// exact: blanks, punctuation and line breaks are part of the key.
std::optional<QStringView> englishFor(QStringView source);

// Every row, in the file's order (for checks of the table itself).
const QList<std::pair<QStringView, QStringView>>& translationRows();

} // namespace l10n
