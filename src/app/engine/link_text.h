#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>

// Text rules shared by the share-link and subscription readers.
namespace linktext {

// Removes Unicode white space and byte-order marks at both ends.
QString trim(QStringView text);
QStringView trimmedView(QStringView text);

// Strict base64: the standard and the URL-safe alphabet (also mixed), padded to a multiple of four;
// any other character, white space included, fails.
std::optional<QByteArray> decodeBase64(QStringView text);
// Appends "=" until the length is a multiple of four.
QString pad(QStringView text);

// Strict UTF-8: none for an invalid byte sequence.
std::optional<QString> decodeUtf8(QByteArrayView bytes);

// No character below 32 other than line feed and carriage return.
bool isPrintable(QStringView text);

// Percent-decoding as UTF-8; a "+" stays a "+". A "%" that is not followed by two hexadecimal
// digits stays as it is.
QString percentDecode(QStringView text);
// percentDecode as UTF-8 (link values written into JSON).
std::string percentDecodeUtf8(QStringView text);
// Strict form: none when the text holds a character outside ASCII, a malformed escape, or escapes
// whose bytes are not UTF-8.
std::optional<QString> percentDecodeStrict(QStringView text);

// "1"/"true"/"yes"/"on" and "0"/"false"/"no"/"off" in any case; anything else none.
std::optional<bool> parseBool(const std::optional<QString>& text);

// A whole decimal number (optional sign); none otherwise or when it does not fit 64 bits.
std::optional<qint64> parseWholeNumber(QStringView text);

} // namespace linktext
