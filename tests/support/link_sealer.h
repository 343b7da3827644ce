#pragma once

#include "core/build_settings.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

namespace tst {

// Encrypts a link the way the panel does: base64(nonce ‖ AES-256-GCM cipher text ‖ tag) under the
// key A XOR B of two tables given as hexadecimal text (the build's own tables by default).
inline QString sealLink(const QByteArray& plain,
    const QByteArray& nonce = QByteArray::fromHex("000102030405060708090a0b"),
    const QString& tableA = buildsettings::clientLinkKeyTableA,
    const QString& tableB = buildsettings::clientLinkKeyTableB)
{
    const QByteArray a = QByteArray::fromHex(tableA.toLatin1());
    const QByteArray b = QByteArray::fromHex(tableB.toLatin1());
    QByteArray key(32, '\0');
    for (int i = 0; i < 32; ++i)
        key[i] = char(a[i] ^ b[i]);

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
        reinterpret_cast<const unsigned char*>(nonce.constData()));
    QByteArray out(plain.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
        reinterpret_cast<const unsigned char*>(plain.constData()), int(plain.size()));
    EVP_EncryptFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    QByteArray tag(16, '\0');
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    out.truncate(n + tail);
    return QString::fromLatin1((nonce + out + tag).toBase64());
}

} // namespace tst
