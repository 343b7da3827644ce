/*
 * Turns raw numbers, times and strings into short display text: byte counts, dates, money held in
 * hundredths, countdowns and percentages. Amounts are split with integer arithmetic, so no
 * floating-point error enters them, and the money helpers all build on formatCurrency(). Missing
 * or unusable input gives a dash or a zero text instead of a failure.
 */
#include "core/formatters.h"

#include "core/sound_figures.h"

#include <QDateTime>

#include <cmath>

#include <cstdint>
#include <limits>

namespace {

// |n| without overflow for the most negative value.
std::uint64_t magnitude(qint64 n)
{
    // Negating after the unsigned conversion is well defined even for the minimum qint64, whose
    // positive counterpart does not fit in the signed type.
    return n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
}

} // namespace

QString Formatters::formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    // Integer arithmetic: the quotient by a power of 1024 is exact, so the rounding to two
    // decimals sees the true value and an exact tie rounds up (printf would round it to even).
    std::uint64_t divisor = 1;
    int u = 0;
    const auto b = std::uint64_t(bytes);
    // Stops at TB, so larger counts stay in TB with a growing whole part.
    while (u < 4 && b / divisor >= 1024) {
        divisor *= 1024;
        ++u;
    }
    if (u == 0)
        return QString::number(bytes) + QStringLiteral(" B");
    const std::uint64_t whole = b / divisor;
    const std::uint64_t rest = b % divisor; // below 2^40, so rest * 100 fits
    std::uint64_t hundredths = rest * 100 / divisor;
    const std::uint64_t leftover = rest * 100 % divisor;
    // Rounding the combined figure lets a carry reach the whole part: 2047 bytes give whole 1 and
    // hundredths 99 with a leftover above half, so 199 becomes 200 and the text is "2.00 KB".
    std::uint64_t scaled = whole * 100 + hundredths; // whole <= 2^53, so this fits
    if (leftover * 2 >= divisor)
        ++scaled;
    hundredths = scaled % 100;
    return QString::number(scaled / 100) + u'.' + two(qint64(hundredths)) + u' ' + QLatin1String(units[u]);
}

QString Formatters::formatEpoch(qint64 seconds)
{
    // A moment past 9999 is no date a panel means.
    if (seconds < 1 || !soundfigures::isMoment(seconds))
        return QStringLiteral("\u2014");
    // The cap keeps the multiplication by 1000 within qint64. The date is taken in local time.
    constexpr qint64 maxSeconds = std::numeric_limits<qint64>::max() / 1000;
    const QDate date = QDateTime::fromMSecsSinceEpoch(qMin(seconds, maxSeconds) * 1000).date();
    if (!date.isValid())
        return QStringLiteral("\u2014");
    return QString::number(date.year()) + u'-' + two(date.month()) + u'-' + two(date.day());
}

QString Formatters::formatCurrency(qint64 fen)
{
    if (fen == 0)
        return QStringLiteral("0");
    // The sign is written separately because the whole part alone can lose it: -5 has whole part 0
    // and must read "-0.05". Zero cents are dropped, so 1200 gives "12" and 1205 gives "12.05".
    const std::uint64_t m = magnitude(fen);
    QString text = fen < 0 ? QStringLiteral("-") : QString();
    text += QString::number(m / 100);
    if (m % 100 != 0)
        text += u'.' + two(qint64(m % 100));
    return text;
}

QString Formatters::two(qint64 n)
{
    // Pads only; a number with more than two digits is kept whole.
    return QString::number(n).rightJustified(2, u'0');
}

QString oneLineText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const QChar::Category c = ch.category();
        // Line breaks and tabs are control characters; invisible format characters, such as
        // direction marks, count too. Each becomes one space, so the length is unchanged.
        const bool hidden = c == QChar::Other_Control || c == QChar::Other_Format || c == QChar::Separator_Line
            || c == QChar::Separator_Paragraph;
        out += hidden ? QChar(u' ') : ch;
    }
    return out;
}

QString fen(qint64 amount)
{
    return Formatters::formatCurrency(amount);
}

QString signedFen(qint64 amount)
{
    return amount > 0 ? QStringLiteral("+") + fen(amount) : fen(amount);
}

QString fmtTime(qint64 seconds)
{
    if (seconds <= 0 || !soundfigures::isMoment(seconds))
        return QStringLiteral("—");
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    const QDate d = t.date();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(QString::number(d.year()), Formatters::two(d.month()), Formatters::two(d.day()),
            Formatters::two(t.time().hour()), Formatters::two(t.time().minute()));
}

QString shortAddr(const std::optional<QString>& address)
{
    if (!address || address->isEmpty())
        return QStringLiteral("—");
    if (address->size() <= 12)
        return *address;
    // A 16-character "0123456789ABCDEF" becomes "0123…ABCDEF".
    return address->left(4) + QChar(0x2026) + address->right(6);
}

namespace finance {

QString spendingText(const std::optional<qint64>& total)
{
    if (!total)
        return QStringLiteral("—");
    QString digits = fen(*total);
    if (digits.startsWith(u'-'))
        digits.remove(0, 1);
    // The sign is the reverse of the total's, since a positive total is money spent: 1250 gives
    // "-¥12.50", -300 gives "+¥3" and 0 gives "¥0".
    const QString sign = *total > 0 ? QStringLiteral("-") : (*total < 0 ? QStringLiteral("+") : QString());
    return sign + QStringLiteral("¥") + digits;
}

QString countdownText(qint64 secondsLeft)
{
    // From 6000 seconds up the display stays at its two-digit maximum; below that, 125 gives
    // "02:05".
    if (secondsLeft / 60 > 99)
        return QStringLiteral("99:59");
    const qint64 minutes = qBound(qint64(0), secondsLeft / 60, qint64(99));
    const qint64 seconds = qBound(qint64(0), ((secondsLeft % 60) + 60) % 60, qint64(59));
    return Formatters::two(minutes) + u':' + Formatters::two(seconds);
}

QString percentText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    // Whole values lose their decimal, so 12.0 gives "12" while 12.34 gives "12.3". The size limit
    // keeps the conversion to qint64 in range.
    if (std::fmod(value, 1.0) == 0.0 && std::abs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'f', 1);
}

} // namespace finance
