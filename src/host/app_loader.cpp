#include "app_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

QString appLibraryFileName()
{
#if defined(Q_OS_WIN)
    return QStringLiteral("app.dll");
#else
    return QStringLiteral("libapp.so");
#endif
}

AppLibrary loadAppLibrary(const QString& dataFolder)
{
    AppLibrary result;
    const QString path = QDir(QFileInfo(dataFolder).absoluteFilePath()).filePath(appLibraryFileName());
    // Kept for the life of the process: the app's code runs until the very end.
    auto* library = new QLibrary(path);
    if (!library->load()) {
        result.error = QStringLiteral("cannot load the app library: ") + library->errorString().simplified();
        delete library;
        return result;
    }
    result.entry = reinterpret_cast<QuorviAppEntry>(library->resolve(quorviAppEntryName));
    if (!result.entry)
        result.error = QStringLiteral("the app library has no entry ") + QString::fromLatin1(quorviAppEntryName)
            + QStringLiteral(": ") + library->errorString().simplified();
    return result;
}
