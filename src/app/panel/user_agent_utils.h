#pragma once

#include <QString>

// The user agent of the panel, remote-configuration and DNS-over-HTTPS requests.
class UserAgentUtils final {
public:
    UserAgentUtils() = delete;

    // "Velor/1.0 (Windows)" on Windows, "Velor/1.0 (Linux)" on Linux.
    static const QString& userAgent();
};
