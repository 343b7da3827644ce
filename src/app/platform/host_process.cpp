#include "platform/host_process.h"

#include <QString>

namespace platform {

std::string utf8OrEmpty(const char* text)
{
    if (!text)
        return {};
    // Qt replaces every ill-formed sequence (overlong forms, surrogates, stray bytes) by U+FFFD,
    // so only well-formed text survives the round trip unchanged.
    const QByteArray bytes(text);
    return QString::fromUtf8(bytes).toUtf8() == bytes ? bytes.toStdString() : std::string();
}

} // namespace platform
