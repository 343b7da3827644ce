/*
 * Checks the text that four formatting functions give for whole numbers: byte sizes, dates from
 * epoch seconds, amounts in fen and padded numbers. For each of them a table function declares
 * typed columns and adds named rows, and a check function fetches one row at a time and compares
 * the formatter's result with the expected text. The rows lean toward the edges: zero, negative
 * values, both qint64 limits and the points where rounding or the unit changes. The date check
 * also depends on the time zone, which it sets for each row before formatting.
 */
#include "core/formatters.h"
#include "support/time_zone_override.h"

#include <QTest>

#include <limits>

// Qt Test calls the private slots by name: the function ending in _data fills the table, and its
// partner then runs once per row. The two names must stay paired, or the check runs without its
// rows.
class TestFormatters : public QObject {
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void epoch_data();
    void epoch();
    void currency_data();
    void currency();
    void two_data();
    void two();
};

void TestFormatters::bytes_data()
{
    // Column types are compared with the streamed values at run time, so the byte counts carry LL
    // or come from qint64 constants; a plain int would stop the test.
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");

    constexpr qint64 KiB = 1024, MiB = KiB * 1024, GiB = MiB * 1024, TiB = GiB * 1024;
    QTest::newRow("zero") << 0LL << "0 B";
    // Negative sizes read as zero, down to the lowest qint64, which has no positive counterpart to
    // negate into.
    QTest::newRow("negative") << -5LL << "0 B";
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "0 B";
    QTest::newRow("one") << 1LL << "1 B";
    QTest::newRow("1023") << 1023LL << "1023 B";
    QTest::newRow("1024") << 1024LL << "1.00 KB";
    // Exact ties (x.125, x.375, x.625, x.875) round up, where printf would round 1.125 and 1.625 to even.
    QTest::newRow("tie rounds up: 1.125 KB") << 1152LL << "1.13 KB";
    QTest::newRow("tie rounds up: 1.375 KB") << 1408LL << "1.38 KB";
    QTest::newRow("tie rounds up: 1.625 KB") << 1664LL << "1.63 KB";
    QTest::newRow("tie rounds up: 2.875 KB") << 2944LL << "2.88 KB";
    QTest::newRow("just below a tie rounds down") << 1151LL << "1.12 KB";
    QTest::newRow("1536") << 1536LL << "1.50 KB";
    // The unit is picked before rounding: 1048575 bytes are still below 1 MB, and 1023.999 KB
    // rounds to 1024.00 KB.
    QTest::newRow("rounds up into the next whole") << KiB * 1024 - 1 << "1024.00 KB";
    QTest::newRow("1 MB") << MiB << "1.00 MB";
    QTest::newRow("tie in MB") << MiB + MiB / 8 << "1.13 MB";
    QTest::newRow("1 GB") << GiB << "1.00 GB";
    QTest::newRow("100 GB plan") << 100 * GiB << "100.00 GB";
    QTest::newRow("1 TB") << TiB << "1.00 TB";
    // TB is the largest unit, so bigger values keep growing in it.
    QTest::newRow("1024 TB stays in TB") << 1024 * TiB << "1024.00 TB";
    // 2^63 - 1 bytes divided by 2^40 is a hair under 8388608, and two decimals round it up to
    // that.
    QTest::newRow("largest value") << std::numeric_limits<qint64>::max() << "8388608.00 TB";
}

void TestFormatters::bytes()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(Formatters::formatBytes(bytes), text);
}

void TestFormatters::epoch_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("text");

    // 2025-03-04 16:30 UTC is already 5 March in Shanghai.
    QTest::newRow("zero") << QByteArray("UTC") << 0LL << u8"\u2014";
    QTest::newRow("negative") << QByteArray("UTC") << -1LL << u8"\u2014";
    QTest::newRow("first second") << QByteArray("UTC") << 1LL << "1970-01-01";
    QTest::newRow("Shanghai: next day") << QByteArray("Asia/Shanghai") << 1741105800LL << "2025-03-05";
    QTest::newRow("UTC: same day") << QByteArray("UTC") << 1741105800LL << "2025-03-04";
    // 1741132800 is midnight UTC on 5 March; New York is five hours behind, so the local date is
    // still the 4th.
    QTest::newRow("New York: day before midnight UTC")
        << QByteArray("America/New_York") << 1741132800LL << "2025-03-04";
    QTest::newRow("year 2100") << QByteArray("UTC") << 4102444800LL << "2100-01-01";
    QTest::newRow("last second of 9999") << QByteArray("UTC") << 253402300799LL << "9999-12-31";
    // Past 9999 no panel means a date: none is shown rather than a wrapped or saturated one.
    QTest::newRow("first second of 10000") << QByteArray("UTC") << 253402300800LL << u8"\u2014";
    QTest::newRow("huge value") << QByteArray("UTC") << std::numeric_limits<qint64>::max() << u8"\u2014";
}

void TestFormatters::epoch()
{
    QFETCH(QByteArray, tz);
    QFETCH(qint64, seconds);
    QFETCH(QString, text);

    // The zone has to be in place before the formatter runs and is held to the end of the row, as
    // the same second gives different dates in Shanghai and UTC.
    const tst::TimeZoneOverride zone(tz);
    QCOMPARE(Formatters::formatEpoch(seconds), text);
}

void TestFormatters::currency_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0LL << "0";
    // Whole yuan amounts drop the decimals; any remaining fen bring back exactly two digits, as in
    // 123.10.
    QTest::newRow("one yuan") << 100LL << "1";
    QTest::newRow("cents") << 12345LL << "123.45";
    QTest::newRow("ten cents keep two digits") << 12310LL << "123.10";
    QTest::newRow("five fen") << 5LL << "0.05";
    QTest::newRow("negative with cents") << -150LL << "-1.50";
    QTest::newRow("negative whole") << -100LL << "-1";
    // -5 / 100 is 0 in integer arithmetic and loses the sign, so the minus has to be written
    // separately.
    QTest::newRow("negative below one yuan") << -5LL << "-0.05";
    QTest::newRow("no separators") << 123456789LL << "1234567.89";
    // This is 2^53 + 1, which a double cannot hold; going through one would end in .92.
    QTest::newRow("beyond double precision") << 9007199254740993LL << "90071992547409.93";
    QTest::newRow("most negative") << std::numeric_limits<qint64>::min() << "-92233720368547758.08";
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "92233720368547758.07";
}

void TestFormatters::currency()
{
    QFETCH(qint64, fen);
    QFETCH(QString, text);
    QCOMPARE(Formatters::formatCurrency(fen), text);
}

void TestFormatters::two_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0LL << "00";
    QTest::newRow("one digit") << 5LL << "05";
    QTest::newRow("two digits") << 12LL << "12";
    QTest::newRow("three digits") << 123LL << "123";
    // Two is a minimum width: 123 keeps its three digits, and -5 gets no zero.
    QTest::newRow("negative") << -5LL << "-5";
}

void TestFormatters::two()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(Formatters::two(n), text);
}

QTEST_GUILESS_MAIN(TestFormatters)
#include "tst_formatters.moc"
