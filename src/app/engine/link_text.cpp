#include "engine/link_text.h"
#include "core/hex_digit.h"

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
    return hexDigitValue(c.unicode());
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

namespace {
// One table per position in a group of four: each holds the character's six bits already shifted to
// their place, so a group is four look-ups and three ORs. A character outside both alphabets (the
// standard and the URL-safe one) sets bit 24, which no valid group reaches.
using Base64Tables = std::array<std::array<quint32, 256>, 4>;

Base64Tables makeBase64Tables()
{
    std::array<int, 256> value {};
    value.fill(-1);
    for (int i = 0; i < 26; ++i) {
        value['A' + i] = i;
        value['a' + i] = 26 + i;
    }
    for (int i = 0; i < 10; ++i)
        value['0' + i] = 52 + i;
    value['+'] = value['-'] = 62;
    value['/'] = value['_'] = 63;
    Base64Tables t {};
    for (int p = 0; p < 4; ++p)
        for (int c = 0; c < 256; ++c)
            t[p][c] = value[c] < 0 ? 1u << 24 : quint32(value[c]) << (18 - 6 * p);
    return t;
}
} // namespace

std::optional<QByteArray> decodeBase64(QStringView text)
{
    static const Base64Tables tables = makeBase64Tables();
    const auto& [t0, t1, t2, t3] = tables;
    const qsizetype n = text.size();
    if (n % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (n > 0 && text[n - 1] == u'=')
        padding = (n > 1 && text[n - 2] == u'=') ? 2 : 1;
    QByteArray out(n / 4 * 3 - padding, Qt::Uninitialized);
    char* o = out.data();
    const char16_t* in = text.utf16();
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "a group's first character is its low 16 bits");
    // Whole groups of four characters, then the last, padded one.
    const qsizetype whole = padding ? n - 4 : n;
    for (qsizetype i = 0; i < whole; i += 4) {
        quint64 group;
        std::memcpy(&group, in + i, sizeof group);
        if (group & 0xFF00FF00FF00FF00ull)
            return std::nullopt; // a character above 255
        const quint32 v = t0[group & 0xFF] | t1[(group >> 16) & 0xFF] | t2[(group >> 32) & 0xFF] | t3[group >> 48];
        if (v >> 24)
            return std::nullopt; // also an "=" before the end
        o[0] = char(v >> 16);
        o[1] = char(v >> 8);
        o[2] = char(v);
        o += 3;
    }
    if (padding) {
        const qsizetype i = n - 4;
        auto bits = [&](const std::array<quint32, 256>& t, qsizetype k) -> quint32 {
            return in[k] < 256 ? t[in[k]] : 1u << 24;
        };
        const quint32 v = bits(t0, i) | bits(t1, i + 1) | (padding == 1 ? bits(t2, i + 2) : 0);
        if (v >> 24)
            return std::nullopt;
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
    // ASCII text, the common case, is decoded straight into the result; its UTF-8 form is itself.
    // Only escapes that give bytes above 127 need the round trip through QString that turns an
    // ill-formed sequence into U+FFFD.
    const char16_t* data = text.utf16();
    const qsizetype n = text.size();
    std::string out(std::size_t(n), '\0');
    char* o = out.data();
    bool high = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i];
        if (c >= 0x80)
            return percentDecode(text, plusIsSpace).toStdString();
        if (c == u'%' && i + 2 < n) {
            const int hi = hexValue(QChar(data[i + 1]));
            const int lo = hexValue(QChar(data[i + 2]));
            if (hi >= 0 && lo >= 0) {
                const char b = char(hi * 16 + lo);
                high = high || hi >= 8;
                *o++ = b;
                i += 2;
                continue;
            }
        }
        *o++ = c == u'+' && plusIsSpace ? ' ' : char(c);
    }
    out.resize(std::size_t(o - out.data()));
    if (high)
        return QString::fromStdString(out).toStdString();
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
