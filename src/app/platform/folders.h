#pragma once

#include <QString>
#include <QStringList>

class QFile;

// The per-user and program folders: those of the FolderLocations the composition root was given
// (tests keep every file in a temporary folder), else the real ones. The program's root is given
// none, so the host, which reads them before any root exists, sees the same folders as the app.
class Folders final {
public:
    Folders() = delete;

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

    // Makes sure the folder exists; false when it cannot be made. Folders it makes (parents
    // included) are open to their owner only (POSIX).
    static bool ensure(const QString& path);

    // Takes the rights of the group and of others from the folder and everything below it (POSIX;
    // nothing on Windows, where the profile's rights hold): folders become 0700, data files 0600,
    // programs keep their owner's execute right. Links are not followed. For folders and files
    // made by versions that left them readable to every local user. Gives how many changed.
    static int restrictToOwner(const QString& folder);

    // Opens a file for appending; a file it makes is the owner's only (POSIX).
    static bool openForAppend(QFile& file);

    // Removes what saves of these files that were cut short left beside them: the temporary
    // files of AtomicFile (QSaveFile), "<file>.XXXXXX" with six letters or digits. Gives how many went.
    static int removeInterruptedSaves(const QStringList& files);
};

// Folders that stand in for the real ones when the composition root is given them; an empty
// member is the real location.
struct FolderLocations {
    QString appSupport;
    QString documents;
    QString program;
    QString data;
};
