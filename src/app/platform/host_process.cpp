#include "platform/host_process.h"

#include <QStringDecoder>

namespace platform {

std::string utf8OrEmpty(const char* text)
{
    if (!text)
        return {};
    const QByteArray bytes(text);
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)decoder.decode(bytes);
    return decoder.hasError() ? std::string() : bytes.toStdString();
}

} // namespace platform
