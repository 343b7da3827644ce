#include "core/formatters.h"

#include <QDateTime>

#include <cstdint>
#include <limits>

namespace {

// |n| without overflow for the most negative value.
std::uint64_t magnitude(qint64 n)
{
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
    std::uint64_t scaled = whole * 100 + hundredths; // whole <= 2^53, so this fits
    if (leftover * 2 >= divisor)
        ++scaled;
    hundredths = scaled % 100;
    return QString::number(scaled / 100) + u'.' + two(qint64(hundredths)) + u' ' + QLatin1String(units[u]);
}

QString Formatters::formatEpoch(qint64 seconds)
{
    if (seconds < 1)
        return QStringLiteral("\u2014");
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
    const std::uint64_t m = magnitude(fen);
    QString text = fen < 0 ? QStringLiteral("-") : QString();
    text += QString::number(m / 100);
    if (m % 100 != 0)
        text += u'.' + two(qint64(m % 100));
    return text;
}

QString Formatters::two(qint64 n)
{
    return QString::number(n).rightJustified(2, u'0');
}
