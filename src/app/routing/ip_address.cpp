#include "routing/ip_address.h"

#include <QHostAddress>

namespace routing {

quint32 IpAddress::v4() const
{
    return (quint32(bytes[0]) << 24) | (quint32(bytes[1]) << 16) | (quint32(bytes[2]) << 8) | quint32(bytes[3]);
}

IpAddress IpAddress::fromV4(quint32 value)
{
    IpAddress a;
    a.bytes[0] = quint8(value >> 24);
    a.bytes[1] = quint8(value >> 16);
    a.bytes[2] = quint8(value >> 8);
    a.bytes[3] = quint8(value);
    return a;
}

std::optional<IpAddress> parseIpv4(QStringView text)
{
    IpAddress a;
    int part = 0;
    int digits = 0;
    int value = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == u'.') {
            if (digits == 0 || part > 3)
                return std::nullopt;
            a.bytes[std::size_t(part++)] = quint8(value);
            digits = 0;
            value = 0;
            continue;
        }
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9' || ++digits > 3)
            return std::nullopt;
        value = value * 10 + (c - u'0');
        if (value > 255)
            return std::nullopt;
    }
    if (part != 4)
        return std::nullopt;
    return a;
}

std::optional<IpAddress> parseIp(QStringView text)
{
    if (!text.contains(u':'))
        return parseIpv4(text);
    if (text.contains(u'%'))
        return std::nullopt;
    QHostAddress host;
    if (!host.setAddress(text.toString()) || host.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    IpAddress a;
    a.v6 = true;
    const Q_IPV6ADDR raw = host.toIPv6Address();
    for (std::size_t i = 0; i < 16; ++i)
        a.bytes[i] = raw[int(i)];
    return a;
}

QString ipText(const IpAddress& address)
{
    if (!address.v6) {
        char16_t text[16];
        int n = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            if (i > 0)
                text[n++] = u'.';
            const int b = address.bytes[i];
            if (b >= 100)
                text[n++] = char16_t(u'0' + b / 100);
            if (b >= 10)
                text[n++] = char16_t(u'0' + b / 10 % 10);
            text[n++] = char16_t(u'0' + b % 10);
        }
        return QString(reinterpret_cast<const QChar*>(text), n);
    }
    Q_IPV6ADDR raw;
    for (std::size_t i = 0; i < 16; ++i)
        raw[int(i)] = address.bytes[i];
    return QHostAddress(raw).toString();
}

} // namespace routing
