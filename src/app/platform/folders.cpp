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
    return !path.isEmpty() && QDir().mkpath(path);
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
