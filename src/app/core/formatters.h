#pragma once

#include <QString>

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
