#include "engine/link_text.h"
#include "core/hex_digit.h"

#include <QStringDecoder>
#include <QVarLengthArray>

#include <algorithm>
#include <array>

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
// The value of each ASCII character in base64, either alphabet; -1 for a character of neither.
constexpr auto base64Values = [] {
    std::array<signed char, 128> values {};
    values.fill(-1);
    for (int i = 0; i < 26; ++i) {
        values['A' + i] = static_cast<signed char>(i);
        values['a' + i] = static_cast<signed char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
        values['0' + i] = static_cast<signed char>(52 + i);
    values['+'] = values['-'] = 62;
    values['/'] = values['_'] = 63;
    return values;
}();
} // namespace

std::optional<QByteArray> decodeBase64(QStringView text)
{
    // Read straight from the text with one table, four characters to three bytes: a subscription
    // body is megabytes of base64, and a copy to Latin-1 and the library decoder cost far more.
    if (text.size() % 4 != 0)
        return std::nullopt;
    const qsizetype pads = text.endsWith(u"==") ? 2 : text.endsWith(u'=') ? 1 : 0;
    QByteArray bytes(text.size() / 4 * 3 - pads, Qt::Uninitialized);
    char* out = bytes.data();
    const char16_t* in = text.utf16();
    const auto value = [](char16_t c) { return c < base64Values.size() ? int(base64Values[c]) : -1; };
    // The groups without padding first, with nothing to check in them but their characters.
    const qsizetype whole = pads == 0 ? text.size() : text.size() - 4;
    for (qsizetype i = 0; i < whole; i += 4) {
        const int a = value(in[i]);
        const int b = value(in[i + 1]);
        const int c = value(in[i + 2]);
        const int d = value(in[i + 3]);
        if ((a | b | c | d) < 0)
            return std::nullopt;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6 | quint32(d);
        out[0] = char(group >> 16);
        out[1] = char(group >> 8);
        out[2] = char(group);
        out += 3;
    }
    // Padding stands for zero bits, and only in the last group.
    if (pads > 0) {
        const int a = value(in[whole]);
        const int b = value(in[whole + 1]);
        const int c = pads == 2 ? 0 : value(in[whole + 2]);
        if ((a | b | c) < 0)
            return std::nullopt;
        const quint32 group = quint32(a) << 18 | quint32(b) << 12 | quint32(c) << 6;
        *out++ = char(group >> 16);
        if (pads == 1)
            *out = char(group >> 8);
    }
    return bytes;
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
    // One pass without a branch a character: bodies are megabytes, and nearly all are printable.
    constexpr quint32 allowedControls = 1u << u'\n' | 1u << u'\r';
    bool printable = true;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        printable &= u >= 32 || (allowedControls >> u & 1u) != 0;
    }
    return printable;
}

namespace {

bool isAscii(QByteArrayView bytes)
{
    unsigned char high = 0;
    for (char c : bytes)
        high |= static_cast<unsigned char>(c);
    return high < 0x80;
}
} // namespace

namespace {
// The bytes a percent-encoded text stands for; a "%" without two hex digits stays as it is.
QByteArray percentDecodedBytes(QStringView text)
{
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
        } else {
            *o++ = c;
        }
    }
    bytes.truncate(o - bytes.constData());
    return bytes;
}
} // namespace

QString percentDecode(QStringView text)
{
    if (!text.contains(u'%'))
        return text.toString();
    return QString::fromUtf8(percentDecodedBytes(text));
}

std::string percentDecodeUtf8(QStringView text)
{
    // Straight to UTF-8 when no QString is needed between; ill-formed bytes still become U+FFFD.
    if (!text.contains(u'%'))
        return text.toUtf8().toStdString();
    const QByteArray bytes = percentDecodedBytes(text);
    if (bytes.isValidUtf8())
        return bytes.toStdString();
    return QString::fromUtf8(bytes).toStdString();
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
