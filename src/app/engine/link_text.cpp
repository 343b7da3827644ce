#include "engine/link_text.h"

#include <QStringDecoder>

#include <array>

namespace linktext {
namespace {
bool isTrimmable(QChar c)
{
    return c.isSpace() || c.unicode() == 0xFEFF;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QStringView trimmedView(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

QString trim(QStringView text)
{
    return trimmedView(text).toString();
}

std::optional<QByteArray> decodeBase64(QStringView text)
{
    // Both alphabets in one table; -1 for anything else.
    static const auto table = [] {
        std::array<signed char, 128> t {};
        t.fill(-1);
        for (int i = 0; i < 26; ++i) {
            t['A' + i] = char(i);
            t['a' + i] = char(26 + i);
        }
        for (int i = 0; i < 10; ++i)
            t['0' + i] = char(52 + i);
        t['+'] = t['-'] = 62;
        t['/'] = t['_'] = 63;
        return t;
    }();
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (n > 0 && text[n - 1] == u'=')
        padding = (n > 1 && text[n - 2] == u'=') ? 2 : 1;
    QByteArray out(n / 4 * 3 - padding, Qt::Uninitialized);
    char* o = out.data();
    const char16_t* in = text.utf16();
    const qsizetype dataChars = n - padding;
    auto value = [&](qsizetype i) -> int {
        const char16_t c = in[i];
        return c < 128 ? table[c] : -1;
    };
    // Whole groups of four characters, then the last, padded one.
    const qsizetype whole = padding ? n - 4 : n;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = value(i), b = value(i + 1), c = value(i + 2), d = value(i + 3);
        if ((a | b | c | d) < 0)
            return std::nullopt; // also an "=" before the end
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        *o++ = char(v >> 16);
        *o++ = char(v >> 8);
        *o++ = char(v);
    }
    if (padding) {
        const qsizetype i = n - 4;
        const int a = value(i), b = value(i + 1), c = dataChars - i > 2 ? value(i + 2) : 0;
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *o++ = char(v >> 16);
        if (padding == 1)
            *o++ = char(v >> 8);
    }
    return out;
}

QString pad(QStringView text)
{
    QString padded = text.toString();
    while (padded.size() % 4 != 0)
        padded += u'=';
    return padded;
}

std::optional<QString> decodeUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

bool isPrintable(QStringView text)
{
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 32 && u != 10 && u != 13)
            return false;
    }
    return true;
}

QString percentDecode(QStringView text, bool plusIsSpace)
{
    bool plain = true;
    for (QChar c : text)
        plain = plain && c != u'%' && !(plusIsSpace && c == u'+');
    if (plain)
        return text.toString();
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const int hi = i + 2 < utf8.size() ? hexValue(QChar(uchar(utf8[i + 1]))) : -1;
        const int lo = i + 2 < utf8.size() ? hexValue(QChar(uchar(utf8[i + 2]))) : -1;
        if (c == '%' && hi >= 0 && lo >= 0) {
            bytes += char(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            bytes += ' ';
        } else {
            bytes += c;
        }
    }
    return QString::fromUtf8(bytes);
}

std::optional<QString> percentDecodeStrict(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c > 127)
            return std::nullopt;
        if (c == '%') {
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            bytes += char(hi * 16 + lo);
            i += 2;
        } else {
            bytes += char(c);
        }
    }
    // The common case without a replacement character needs no second, strict pass.
    QString decoded = QString::fromUtf8(bytes);
    if (!decoded.contains(QChar(QChar::ReplacementCharacter)))
        return decoded;
    return decodeUtf8(bytes);
}

std::optional<bool> parseBool(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    const QString lower = text->toLower();
    if (lower == u"1" || lower == u"true" || lower == u"yes" || lower == u"on")
        return true;
    if (lower == u"0" || lower == u"false" || lower == u"no" || lower == u"off")
        return false;
    return std::nullopt;
}

std::optional<qint64> parseWholeNumber(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (text[0] == u'-' || text[0] == u'+')
        i = 1;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace linktext
