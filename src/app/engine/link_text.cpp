#include "engine/link_text.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <array>
#include <cstring>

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
    // Both alphabets in one table; -1 for anything else. Indexed by the low byte of characters
    // below 256 (the others are refused before).
    static const auto table = [] {
        std::array<signed char, 256> t {};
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
        return c < 256 ? table[c] : -1;
    };
    // Whole groups of four characters, then the last, padded one.
    const qsizetype whole = padding ? n - 4 : n;
    for (qsizetype i = 0; i < whole; i += 4) {
        const char16_t c0 = in[i], c1 = in[i + 1], c2 = in[i + 2], c3 = in[i + 3];
        if ((c0 | c1 | c2 | c3) >= 256)
            return std::nullopt;
        const int a = table[c0], b = table[c1], c = table[c2], d = table[c3];
        if ((a | b | c | d) < 0)
            return std::nullopt; // also an "=" before the end
        const quint32 v = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        o[0] = char(v >> 16);
        o[1] = char(v >> 8);
        o[2] = char(v);
        o += 3;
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
    // Four characters at a time (a subscription is checked whole): a group in which no character
    // is below 32 is passed at once, the others are looked at one by one.
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    auto bad = [](char16_t u) { return u < 32 && u != 10 && u != 13; };
    qsizetype i = 0;
    for (; i + 4 <= n; i += 4) {
        quint64 group;
        std::memcpy(&group, data + i, sizeof group);
        // The high bit of each lane whose value is below 32 (exact as to whether any lane is).
        constexpr quint64 ones = 0x0001000100010001ull;
        if (((group - ones * 32) & ~group & ones * 0x8000) == 0)
            continue;
        if (bad(data[i]) || bad(data[i + 1]) || bad(data[i + 2]) || bad(data[i + 3]))
            return false;
    }
    for (; i < n; ++i)
        if (bad(data[i]))
            return false;
    return true;
}

namespace {
bool isPlain(QStringView text, bool plusIsSpace)
{
    for (QChar c : text)
        if (c == u'%' || (plusIsSpace && c == u'+'))
            return false;
    return true;
}

bool isAscii(QByteArrayView bytes)
{
    unsigned char high = 0;
    for (char c : bytes)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}
} // namespace

QString percentDecode(QStringView text, bool plusIsSpace)
{
    if (isPlain(text, plusIsSpace))
        return text.toString();
    const QByteArray utf8 = text.toUtf8();
    const char* in = utf8.constData();
    const qsizetype n = utf8.size();
    QByteArray bytes(n, Qt::Uninitialized);
    char* o = bytes.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = in[i];
        const int hi = i + 2 < n ? hexValue(QChar(uchar(in[i + 1]))) : -1;
        const int lo = i + 2 < n ? hexValue(QChar(uchar(in[i + 2]))) : -1;
        if (c == '%' && hi >= 0 && lo >= 0) {
            *o++ = char(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            *o++ = ' ';
        } else {
            *o++ = c;
        }
    }
    return QString::fromUtf8(QByteArrayView(bytes.constData(), o - bytes.constData()));
}

std::string percentDecodeUtf8(QStringView text, bool plusIsSpace)
{
    // Plain ASCII, the common case, is copied in the same pass that checks it.
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    std::string out(std::size_t(n), '\0');
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (c >= 0x80 || c == u'%' || (plusIsSpace && c == u'+'))
            return percentDecode(text, plusIsSpace).toStdString();
        out[std::size_t(i)] = char(c);
    }
    return out;
}

std::optional<QString> percentDecodeStrict(QStringView text)
{
    const qsizetype n = text.size();
    QVarLengthArray<char, 256> bytes(n);
    char* o = bytes.data();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c > 127)
            return std::nullopt;
        if (c == '%') {
            if (i + 2 >= n)
                return std::nullopt;
            const int hi = hexValue(text[i + 1]);
            const int lo = hexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            *o++ = char(hi * 16 + lo);
            i += 2;
        } else {
            *o++ = char(c);
        }
    }
    const QByteArrayView decodedBytes(bytes.data(), o - bytes.data());
    // ASCII, or UTF-8 without a replacement character, needs no second, strict pass.
    QString decoded = QString::fromUtf8(decodedBytes);
    if (isAscii(decodedBytes) || !decoded.contains(QChar(QChar::ReplacementCharacter)))
        return decoded;
    return decodeUtf8(decodedBytes);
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
