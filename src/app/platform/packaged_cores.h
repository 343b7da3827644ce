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
    // The first of names() found on the search path; none when none is.
    static std::optional<QString> find();

    // Tests: look only in these folders (an empty list finds nothing); none restores PATH.
    static void overrideSearchPath(std::optional<QStringList> folders);
};
