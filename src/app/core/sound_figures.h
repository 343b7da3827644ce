#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// The figures a panel can mean. An answer may carry anything; a figure outside its range is shown
// as "—" (or the screen's empty value), never as a number, and what it came in is logged once.
namespace soundfigures {

// The largest figure taken: past 2^53 a panel's own JSON numbers are no longer exact.
constexpr qint64 largest = qint64(1) << 53;

// Money that cannot be below zero (a balance, a commission), in fen.
bool isAmount(qint64 fen);
// Traffic in bytes.
bool isBytes(qint64 bytes);
// A moment in Unix seconds from 1970-01-01 to the end of 9999.
bool isMoment(qint64 seconds);
// A share in percent, 0 to 100.
bool isPercent(double percent);
// A count given as text ("12"): a whole number from 0 on; none for anything else ("NaN", "-3").
std::optional<qint64> count(const QString& text);

// Logs `what` (a description with the figure, never a secret) under `tag` the first time this
// process meets it, so that a page shown again does not repeat it.
void logOnce(QStringView tag, const QString& what);

// An amount that cannot be below zero in yuan (fen()), or "—" with "<name> out of range: <fen>"
// logged once under `tag`.
QString amountOrDash(qint64 fen, QStringView tag, const QString& name);
// A count of people or the like, or "—" as above.
QString countOrDash(qint64 count, QStringView tag, const QString& name);

} // namespace soundfigures
