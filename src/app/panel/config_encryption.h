#pragma once

#include <QByteArray>
#include <QString>

// Reads remote-configuration documents that the operator published scrambled: base64 of the
// document's UTF-8 bytes XOR-ed with a repeating 29-byte key (a build setting). This hides the
// document from a casual look only; it carries no header, length or checksum.
namespace ConfigEncryption {

// True when the text does not parse as JSON (any JSON value counts as plain).
bool isEncrypted(const QString& text);
// The unscrambled text; the input unchanged when it is not base64 or does not give UTF-8.
QString decrypt(const QString& text);
// decrypt() for a text that is not JSON, else the text unchanged.
QString smartDecrypt(const QString& text);

// decrypt() with a given key (tests).
QString decryptWithKey(const QString& text, const QByteArray& key);

} // namespace ConfigEncryption
