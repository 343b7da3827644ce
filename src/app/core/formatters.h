#pragma once

#include <QString>

#include <optional>

// Short display texts for panel values: byte counts, Unix times and amounts in fen.
class Formatters final {
public:
    Formatters() = delete;

    // "0 B" below 1; else B, KB, MB, GB or TB (the largest), two decimals above B, exact ties up:
    // 1152 gives "1.13 KB".
    static QString formatBytes(qint64 bytes);
    // The local date "2025-03-05"; "—" below 1.
    static QString formatEpoch(qint64 seconds);
    // Yuan without sign or separators: 12345 gives "123.45", 12310 "123.10", 100 "1", -150 "-1.50".
    static QString formatCurrency(qint64 fen);
    // Decimal text padded with "0" on the left to at least two characters.
    static QString two(qint64 n);
};

// A line of outside text (node names, panel texts) for one-line display: line breaks, control and
// bidi-format characters become blanks, so a name cannot break the layout or reorder its
// neighbours.
QString oneLineText(const QString& text);

// The money and time texts of the finance and promotion pages; amounts are integers in fen.

// Yuan with two decimals, the ".00" of whole yuan dropped, no sign but a leading minus, no
// separators: 1234 "12.34", 1230 "12.30", 5000 "50", -5 "-0.05".
QString fen(qint64 amount);

// An amount with its sign built from the value: "+1.50" above 0, "-1.50" below, "0".
QString signedFen(qint64 amount);

// The local time "2025-03-07 09:05" (year unpadded); "—" for 0 and below.
QString fmtTime(qint64 seconds);

// "—" when absent or empty; unchanged up to 12 characters; else the first 4, "…" and the last 6.
QString shortAddr(const std::optional<QString>& address);

namespace finance {

// The payment dialog's minutes and seconds "mm:ss"; "99:59" while more than 99 minutes are left,
// "00:00" for none.
QString countdownText(qint64 secondsLeft);

// The spending row's figure: money spent "-¥15", a negative total (money back) "+¥15", "¥0";
// "—" without a total.
QString spendingText(const std::optional<qint64>& total);

// A percentage without decimals when whole, else with exactly one ("7.5", "3", and "5.0" for 4.95).
QString percentText(double value);

} // namespace finance
