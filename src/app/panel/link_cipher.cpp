#include "panel/link_cipher.h"

#include "core/build_settings.h"
#include "core/hex_digit.h"

#include <QByteArray>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <memory>

namespace {
constexpr qsizetype nonceSize = 12;
constexpr qsizetype tagSize = 16;
constexpr qsizetype keySize = 32;

using Key = std::array<unsigned char, keySize>;

// Wipes the key when it goes out of scope, whatever path is taken.
struct WipedKey {
    Key bytes {};
    ~WipedKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
};

int hexDigit(QChar c)
{
    return hexDigitValue(c.unicode());
}

// key = A XOR B, byte by byte; false when a table is not 64 hexadecimal digits.
bool buildKey(QStringView tableA, QStringView tableB, Key& key)
{
    if (tableA.size() != keySize * 2 || tableB.size() != keySize * 2)
        return false;
    for (qsizetype i = 0; i < keySize; ++i) {
        const int a1 = hexDigit(tableA[2 * i]), a2 = hexDigit(tableA[2 * i + 1]);
        const int b1 = hexDigit(tableB[2 * i]), b2 = hexDigit(tableB[2 * i + 1]);
        if (a1 < 0 || a2 < 0 || b1 < 0 || b2 < 0) {
            OPENSSL_cleanse(key.data(), key.size());
            return false;
        }
        key[size_t(i)] = static_cast<unsigned char>(((a1 << 4) | a2) ^ ((b1 << 4) | b2));
    }
    return true;
}

// Standard or URL-safe alphabet; none when the text is not base64.
std::optional<QByteArray> decodeBase64(const QString& text)
{
    QByteArray bytes = text.toLatin1();
    bytes.replace('-', '+').replace('_', '/');
    auto result = QByteArray::fromBase64Encoding(bytes, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

std::optional<QByteArray> openGcm(const QByteArray& blob, const Key& key)
{
    const auto* data = reinterpret_cast<const unsigned char*>(blob.constData());
    const int textSize = int(blob.size() - nonceSize - tagSize);
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx)
        return std::nullopt;
    if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonceSize), nullptr) != 1
        || EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), data) != 1)
        return std::nullopt;

    QByteArray plain(textSize, Qt::Uninitialized);
    int written = 0;
    if (EVP_DecryptUpdate(
            ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &written, data + nonceSize, textSize)
        != 1)
        return std::nullopt;
    QByteArray tag = blob.right(tagSize);
    int tail = 0;
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) != 1
        || EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + written, &tail) != 1)
        return std::nullopt;
    plain.truncate(written + tail);
    return plain;
}
} // namespace

std::optional<QString> decryptLink(const Json& value)
{
    return decryptLink(value, buildsettings::clientLinkKeyTableA, buildsettings::clientLinkKeyTableB);
}

std::optional<QString> decryptLink(const Json& value, QStringView tableA, QStringView tableB)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = json::fromStd(value.get_ref<const std::string&>());
    if (text.isEmpty())
        return std::nullopt;
    const auto blob = decodeBase64(text);
    if (!blob || blob->size() <= nonceSize + tagSize)
        return std::nullopt;

    std::optional<QByteArray> plain;
    {
        WipedKey key;
        if (!buildKey(tableA, tableB, key.bytes))
            return std::nullopt;
        plain = openGcm(*blob, key.bytes);
    }
    if (!plain)
        return std::nullopt;

    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString link = utf8.decode(*plain);
    if (utf8.hasError())
        return std::nullopt;
    return link.trimmed();
}
