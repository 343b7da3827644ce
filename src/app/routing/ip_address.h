#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace routing {

// An IPv4 or IPv6 address as bytes (IPv4 in the first four).
struct IpAddress {
    bool v6 = false;
    std::array<quint8, 16> bytes {};

    int bitCount() const { return v6 ? 128 : 32; }
    quint32 v4() const;
    static IpAddress fromV4(quint32 value);
};

// Dotted decimal with exactly four parts of one to three digits each (no shortened, hexadecimal or
// octal forms), or an IPv6 address without a zone.
std::optional<IpAddress> parseIp(QStringView text);
std::optional<IpAddress> parseIpv4(QStringView text);

// Dotted decimal, or the compressed lower-case IPv6 form.
QString ipText(const IpAddress& address);

} // namespace routing
