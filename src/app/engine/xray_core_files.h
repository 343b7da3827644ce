#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where the Xray core lives, and copying it (with Wintun and the two rule files) into the
// application-support folder when the program's own folders hold none.
class XrayCoreFiles final {
public:
    XrayCoreFiles() = delete;

    struct Location {
        std::optional<QString> path;
        std::optional<QString> folder;
    };

    // "xray.exe" on Windows, "xray" elsewhere.
    static QString coreFileName();

    // The first of (program)/bin, (program)/data/xray-bin, (application support)/bin that holds
    // the core; both none when none does.
    static Location getDesktopXrayPath();

    // The folders the cores are copied from, in order: (data)/xray-bin, then the asset bundle's
    // folder for this system in the data folder and beside the program.
    static QStringList copySources();

    // Copies the core files into (application support)/bin unless the program's folders hold a
    // core. Throws PlainException when a copy fails.
    static void ensureDesktopAssets();
};
