#pragma once

#include "main/host_api.h"

#include <QString>

// The app library, loaded by its absolute path from the data folder only (never by a bare name
// or from the current folder). It is never unloaded.
struct AppLibrary {
    QuorviAppEntry entry = nullptr;
    // One line saying why there is no entry.
    QString error;
};

// "app.dll" on Windows, "libapp.so" elsewhere.
QString appLibraryFileName();

AppLibrary loadAppLibrary(const QString& dataFolder);
