#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// How each core program that reads the Xray document is started: its command line and the
// environment variable that names its rule-file folder.
struct CoreProgram {
    QString name; // file name without ".exe"
    QString configFlag; // the flag before the document path
    QStringList leadingArguments;
    QString assetVariable; // e.g. XRAY_LOCATION_ASSET

    // The arguments that run the document.
    QStringList arguments(const QString& configPath) const;

    // By the executable's file name (letter case and ".exe" ignored); none for an unknown program.
    static std::optional<CoreProgram> forExecutable(const QString& path);
    // Every known program's name.
    static QStringList names();
};
