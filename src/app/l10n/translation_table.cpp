#include "l10n/translation_table.h"

#include <QHash>

namespace l10n::detail {
// Generated from translations.json at build time.
extern const char16_t* const translationRows[][2];
extern const qsizetype translationRowCount;
} // namespace l10n::detail

namespace l10n {

const QList<std::pair<QStringView, QStringView>>& translationRows()
{
    static const QList<std::pair<QStringView, QStringView>> rows = [] {
        QList<std::pair<QStringView, QStringView>> list;
        list.reserve(detail::translationRowCount);
        for (qsizetype i = 0; i < detail::translationRowCount; ++i)
            list.append({QStringView(detail::translationRows[i][0]), QStringView(detail::translationRows[i][1])});
        return list;
    }();
    return rows;
}

std::optional<QStringView> englishFor(QStringView source)
{
    static const QHash<QStringView, QStringView> table = [] {
        QHash<QStringView, QStringView> hash;
        hash.reserve(translationRows().size());
        for (const auto& [key, value] : translationRows())
            hash.insert(key, value);
        return hash;
    }();
    const auto it = table.constFind(source);
    if (it == table.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace l10n
