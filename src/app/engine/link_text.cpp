#include "engine/link_text.h"

#include <QStringDecoder>

namespace linktext {
namespace {
bool isTrimmable(QChar c) { return c.isSpace() || c.unicode() == 0xFEFF; }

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

QString trim(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text[begin]))
        ++begin;
    while (end > begin && isTrimmable(text[end - 1]))
        --end;
    return text.mid(begin, end - begin).toString();
}

std::optional<QByteArray> decodeBase64(QStringView text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    QByteArray ascii;
    ascii.reserve(text.size());
    qsizetype padding = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c == '=') {
            ++padding;
            ascii += '=';
            continue;
        }
        if (padding > 0)
            return std::nullopt; // data after padding
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/')
            ascii += char(c);
        else if (c == '-')
            ascii += '+';
        else if (c == '_')
            ascii += '/';
        else
            return std::nullopt;
    }
    if (padding > 2)
        return std::nullopt;
    auto result = QByteArray::fromBase64Encoding(ascii, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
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
    if (!text.contains(u'%') && !(plusIsSpace && text.contains(u'+')))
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
