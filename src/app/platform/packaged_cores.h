#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Core programs from the operating system's own packages that read the Xray document (Debian's
// `v2ray`). Used when none of the program's folders holds a core; none on Windows.
class PackagedCores final {
public:
    PackagedCores() = delete;

    // The program names looked for, in order.
    static QStringList names();
    // The first of names() found on the search path (the CoreSearchPath the composition root was
    // given, else PATH); none when none is.
    static std::optional<QString> find();
};

// Where packaged cores are looked for instead of PATH when the composition root is given it
// (tests): only these folders; none finds nothing.
struct CoreSearchPath {
    QStringList folders;
};
