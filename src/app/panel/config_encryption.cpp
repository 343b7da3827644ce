#include "panel/config_encryption.h"

#include "core/build_settings.h"
#include "core/json.h"

#include <QStringDecoder>

namespace ConfigEncryption {

bool isEncrypted(const QString& text)
{
    return !json::parse(text).has_value();
}

QString decryptWithKey(const QString& text, const QByteArray& key)
{
    if (key.isEmpty())
        return text;
    // Only the RFC 4648 alphabet: a text with other characters is not a scrambled document.
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const bool inAlphabet = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+'
            || u == '/' || u == '=';
        if (!inAlphabet)
            return text;
    }
    auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return text;
    QByteArray bytes = std::move(decoded.decoded);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString out = utf8.decode(bytes);
    if (utf8.hasError())
        return text;
    return out;
}

QString decrypt(const QString& text)
{
    static const QByteArray key = buildsettings::remoteConfigScramblerKey.toUtf8();
    return decryptWithKey(text, key);
}

QString smartDecrypt(const QString& text)
{
    return isEncrypted(text) ? decrypt(text) : text;
}

} // namespace ConfigEncryption
