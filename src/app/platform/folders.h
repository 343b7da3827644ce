#pragma once

#include <QString>

// The per-user and program folders. Each can be overridden, which tests do to keep every file in a
// temporary folder; an empty override restores the real location.
class Folders final {
public:
    // Application-support folder: on Windows the folder "APPDATA" names, then the company and
    // product names; elsewhere the per-user data location with the same two names. Created on demand.
    static QString appSupport();
    static QString documents();
    // The folder of the running executable.
    static QString program();
    // The data folder beside the executable (app library, assets, bundled cores).
    static QString data();
    // data()/assets
    static QString assets();

    static void overrideAppSupport(const QString& path);
    static void overrideDocuments(const QString& path);
    static void overrideProgram(const QString& path);
    static void overrideData(const QString& path);

    // Makes sure the folder exists; false when it cannot be made.
    static bool ensure(const QString& path);
};
