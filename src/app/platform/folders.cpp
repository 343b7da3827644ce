#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "core/build_settings.h"
#include "core/service_slot.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {
// The member of the root's FolderLocations, or empty.
QString given(QString FolderLocations::*member)
{
    const FolderLocations* locations = ServiceSlot<const FolderLocations>::find();
    return locations ? locations->*member : QString();
}

QString platformAppSupport()
{
#ifdef Q_OS_WIN
    QString base = qEnvironmentVariable("APPDATA");
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
    return QDir::cleanPath(base + u'/' + buildsettings::companyName + u'/' + buildsettings::productName);
}

#ifndef Q_OS_WIN
constexpr QFileDevice::Permissions ownerFolder
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Clears the group's and others' bits of one entry (never through a link) and of what it holds.
int restrictEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info { };
    if (::lstat(native.constData(), &info) != 0 || S_ISLNK(info.st_mode))
        return 0;
    int changed = 0;
    // Another user's entry (a file an elevated helper made) cannot be changed; it is left alone.
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), info.st_mode & 07700) == 0)
        ++changed;
    if (S_ISDIR(info.st_mode)) {
        const QStringList entries
            = QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        for (const QString& entry : entries)
            changed += restrictEntry(path + u'/' + entry);
    }
    return changed;
}
#endif
} // namespace

QString Folders::appSupport()
{
    QString path = given(&FolderLocations::appSupport);
    if (path.isEmpty())
        path = platformAppSupport();
    ensure(path);
    return path;
}

QString Folders::documents()
{
    if (QString path = given(&FolderLocations::documents); !path.isEmpty())
        return path;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString Folders::program()
{
    if (QString path = given(&FolderLocations::program); !path.isEmpty())
        return path;
    return QCoreApplication::applicationDirPath();
}

QString Folders::data()
{
    if (QString path = given(&FolderLocations::data); !path.isEmpty())
        return path;
    return QDir::cleanPath(program() + QStringLiteral("/data"));
}

QString Folders::assets()
{
    return data() + QStringLiteral("/assets");
}

bool Folders::ensure(const QString& path)
{
    if (path.isEmpty())
        return false;
#ifdef Q_OS_WIN
    return QDir().mkpath(path);
#else
    if (QFileInfo(path).isDir())
        return true;
    // Each missing folder is made with the owner's rights only, from the outermost in.
    QStringList missing;
    for (QString at = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    const QDir root;
    for (const QString& folder : std::as_const(missing))
        if (!root.mkdir(folder, ownerFolder) && !QFileInfo(folder).isDir())
            return false;
    return QFileInfo(path).isDir();
#endif
}

int Folders::restrictToOwner(const QString& folder)
{
#ifdef Q_OS_WIN
    Q_UNUSED(folder)
    return 0;
#else
    return folder.isEmpty() ? 0 : restrictEntry(QDir::cleanPath(folder));
#endif
}

bool Folders::openForAppend(QFile& file)
{
#ifdef Q_OS_WIN
    return file.open(QIODevice::WriteOnly | QIODevice::Append);
#else
    return file.open(QIODevice::WriteOnly | QIODevice::Append, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

int Folders::removeInterruptedSaves(const QStringList& files)
{
    static const QRegularExpression suffix(QStringLiteral("^\\.[A-Za-z0-9]{6}$"));
    int removed = 0;
    for (const QString& file : files) {
        const QFileInfo info(file);
        const QString name = info.fileName();
        if (name.isEmpty())
            continue;
        const QDir dir = info.dir();
        for (const QString& entry : dir.entryList({name + QStringLiteral(".??????")}, QDir::Files | QDir::Hidden)) {
            if (!suffix.match(QStringView(entry).mid(name.size())).hasMatch())
                continue;
            if (QFile::remove(dir.filePath(entry)))
                ++removed;
        }
    }
    return removed;
}
