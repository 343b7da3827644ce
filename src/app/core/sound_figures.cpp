#include "core/sound_figures.h"

#include "core/formatters.h"
#include "core/log.h"

#include <QMutex>
#include <QSet>

#include <cmath>

namespace soundfigures {

namespace {
// 9999-12-31 23:59:59 UTC.
constexpr qint64 lastMoment = 253402300799;
} // namespace

bool isAmount(qint64 fen)
{
    return fen >= 0 && fen <= largest;
}

bool isBytes(qint64 bytes)
{
    return bytes >= 0 && bytes <= largest;
}

bool isMoment(qint64 seconds)
{
    return seconds >= 0 && seconds <= lastMoment;
}

bool isPercent(double percent)
{
    return std::isfinite(percent) && percent >= 0.0 && percent <= 100.0;
}

std::optional<qint64> count(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed.size() > 15)
        return std::nullopt;
    for (const QChar c : trimmed)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    return trimmed.toLongLong();
}

void logOnce(QStringView tag, const QString& what)
{
    static QMutex lock;
    static QSet<QString> logged;
    {
        const QMutexLocker locked(&lock);
        if (logged.contains(what))
            return;
        logged.insert(what);
    }
    applog::line(tag, what);
}

QString amountOrDash(qint64 fen, QStringView tag, const QString& name)
{
    if (isAmount(fen))
        return ::fen(fen);
    logOnce(tag, QStringLiteral("%1 out of range: %2").arg(name).arg(fen));
    return QStringLiteral("\u2014");
}

QString countOrDash(qint64 count, QStringView tag, const QString& name)
{
    if (count >= 0 && count <= largest)
        return QString::number(count);
    logOnce(tag, QStringLiteral("%1 out of range: %2").arg(name).arg(count));
    return QStringLiteral("\u2014");
}

} // namespace soundfigures
