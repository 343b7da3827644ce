#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Core programs that read the Xray document and stand in for Xray when none of the program's
// folders holds xray: on Linux the operating system's own package (Debian's `v2ray`, on PATH); on
// Windows the v2ray.exe that the Windows build places in (data)/xray-bin.
class PackagedCores final {
public:
    PackagedCores() = delete;

    // The program names looked for, in order.
    static QStringList names();
    // Where they are looked for when the composition root gives no CoreSearchPath; empty for the
    // system's search path (PATH).
    static QStringList folders();
    // The first of names() found on the search path (the CoreSearchPath the composition root was
    // given, else PATH); none when none is.
    static std::optional<QString> find();
};

// Where packaged cores are looked for instead of PATH when the composition root is given it
// (tests): only these folders; none finds nothing.
struct CoreSearchPath {
    QStringList folders;
};
