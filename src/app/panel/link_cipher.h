#pragma once

#include "core/json.h"

#include <QString>
#include <QStringView>

#include <optional>

// The panel's encrypted client links: base64 of a 12-byte nonce, then the AES-256-GCM cipher text
// and its 16-byte tag, without additional data. The key is the byte-wise XOR of two 32-byte tables
// (build settings); it is put together for each link and wiped right after.

// The link in `value` (a JSON text), trimmed; none for any other value, a blob of 28 bytes or
// fewer, a tag that does not match, or a plain text that is not UTF-8.
std::optional<QString> decryptLink(const Json& value);

// The same with the two tables given as 64 hexadecimal digits each (none when they are not).
std::optional<QString> decryptLink(const Json& value, QStringView tableA, QStringView tableB);
