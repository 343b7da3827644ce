#include "core/money_input.h"

#include <QUrl>
#include <QtNumeric>

#include <limits>

namespace finance {

namespace {
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

QString keepAmountPrefix(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size() && i < 7 && isDigit(text[i]))
        ++i;
    if (i < text.size() && text[i] == u'.') {
        qsizetype j = i + 1;
        while (j < text.size() && j - i - 1 < 2 && isDigit(text[j]))
            ++j;
        i = j;
    }
    return text.left(i).toString();
}

std::optional<qint64> yuanToFen(QStringView text)
{
    const QStringView t = text.trimmed();
    const qsizetype point = t.indexOf(u'.');
    const QStringView whole = point < 0 ? t : t.left(point);
    const QStringView part = point < 0 ? QStringView() : t.mid(point + 1);
    if (whole.isEmpty() && part.isEmpty())
        return std::nullopt;
    // Far below the 64-bit range: the fields take at most 7 digits anyway.
    if (whole.size() > 12 || part.size() > 2)
        return std::nullopt;
    qint64 yuan = 0;
    for (QChar c : whole) {
        if (!isDigit(c))
            return std::nullopt;
        yuan = yuan * 10 + (c.unicode() - u'0');
    }
    qint64 cents = 0;
    for (qsizetype k = 0; k < 2; ++k) {
        const QChar c = k < part.size() ? part[k] : QChar(u'0');
        if (!isDigit(c))
            return std::nullopt;
        cents = cents * 10 + (c.unicode() - u'0');
    }
    return yuan * 100 + cents;
}

bool isCappedAmount(qint64 amount)
{
    return amount == std::numeric_limits<qint64>::max() || amount == std::numeric_limits<qint64>::min();
}

std::optional<qint64> orderTotal(qint64 paid, qint64 fromBalance)
{
    if (isCappedAmount(paid) || isCappedAmount(fromBalance))
        return std::nullopt;
    qint64 total = 0;
    if (qAddOverflow(paid, fromBalance, &total))
        return std::nullopt;
    return total;
}

bool isWebAddress(const QString& url)
{
    const QUrl u(url.trimmed(), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    return u.isValid() && (scheme == u"http" || scheme == u"https") && !u.host().isEmpty();
}

bool isTronAddress(QStringView address)
{
    static const QString base58 = QStringLiteral("123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz");
    if (address.size() != 34 || address[0] != u'T')
        return false;
    for (QChar c : address.mid(1)) {
        if (!base58.contains(c))
            return false;
    }
    return true;
}

} // namespace finance
