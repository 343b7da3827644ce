#include "main/data_migrations.h"

#include "core/errors.h"
#include "core/log.h"
#include "platform/atomic_file.h"
#include "platform/file_links.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {
const QString companySubPath = QString::fromUtf8("com.example.velor/曜禾云加速");
const QString legacySubPath = QStringLiteral("com.example.velor/velor");

QString appData()
{
    return qEnvironmentVariable("APPDATA");
}

QString preferencesFile(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(Preferences::fileName));
}

bool samePath(const QString& a, const QString& b)
{
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()).toLower()
        == QDir::cleanPath(QFileInfo(b).absoluteFilePath()).toLower();
}

QString readText(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw PlainException(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    return QString::fromUtf8(file.readAll());
}

void writeText(const QString& path, const QString& text)
{
    AtomicFile::saveOrThrow(path, text.toUtf8(), AtomicFile::ownerOnly);
}

void makeFolder(const QString& path)
{
    if (!Folders::ensure(path))
        throw PlainException(QStringLiteral("cannot create ") + path);
}

enum class Walk { goOn, stop };

// Visits the tree below `folder` without leaving it: links, junctions and other reparse points
// are neither visited nor entered. Folders are visited before their contents.
Walk walk(const QString& folder, const std::function<Walk(const QFileInfo&)>& visit)
{
    const QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isSymLink() || entry.isJunction() || platform::isLinkOrReparsePoint(entry.filePath()))
            continue;
        if (visit(entry) == Walk::stop)
            return Walk::stop;
        if (entry.isDir() && walk(entry.filePath(), visit) == Walk::stop)
            return Walk::stop;
    }
    return Walk::goOn;
}

QCoro::Task<bool> secureStoreHoldsSignIn()
{
    for (const char* key : {"api_token", "api_auth_data"}) {
        const auto value = co_await SecureStore::instance().read(QString::fromLatin1(key));
        if (value && !value->isEmpty())
            co_return true;
    }
    co_return false;
}
} // namespace

QString companyDirMigrationResultName(CompanyDirMigrationResult result)
{
    switch (result) {
    case CompanyDirMigrationResult::sameDir:
        return QStringLiteral("sameDir");
    case CompanyDirMigrationResult::alreadyDone:
        return QStringLiteral("alreadyDone");
    case CompanyDirMigrationResult::noOldData:
        return QStringLiteral("noOldData");
    case CompanyDirMigrationResult::newHasData:
        return QStringLiteral("newHasData");
    case CompanyDirMigrationResult::copied:
        return QStringLiteral("copied");
    case CompanyDirMigrationResult::failed:
        return QStringLiteral("failed");
    }
    return QStringLiteral("failed");
}

QString DataMigrations::oldCompanyFolder()
{
    const QString base = appData();
    return base.isEmpty() ? QString() : QDir::toNativeSeparators(QDir(base).filePath(companySubPath));
}

QString DataMigrations::legacyFolder()
{
    const QString base = appData();
    return base.isEmpty() ? QString() : QDir::toNativeSeparators(QDir(base).filePath(legacySubPath));
}

bool DataMigrations::hasAnyFile(const QString& folder)
{
    if (!QFileInfo(folder).isDir())
        return false;
    bool found = false;
    walk(folder, [&](const QFileInfo& entry) {
        if (entry.isFile()) {
            found = true;
            return Walk::stop;
        }
        return Walk::goOn;
    });
    return found;
}

QCoro::Task<> DataMigrations::migrateCompanyDataDirStep()
{
    if (appData().isEmpty())
        co_return;
    try {
        const QString newFolder = Folders::appSupport();
        const CompanyDirMigrationResult result = co_await migrateCompanyDataDir(newFolder, oldCompanyFolder());
        applog::line(u"[Main]", QStringLiteral("company dir migration: ") + companyDirMigrationResultName(result));
        // The store was opened before the copy: read what was copied in.
        Preferences::instance().reload();
    } catch (...) {
        applog::line(
            u"[Main]", QStringLiteral("company dir migration skipped: ") + failureLogText(std::current_exception()));
    }
}

QCoro::Task<CompanyDirMigrationResult> DataMigrations::migrateCompanyDataDir(QString newFolder, QString oldFolder)
{
    try {
        if (samePath(oldFolder, newFolder))
            co_return CompanyDirMigrationResult::sameDir;
        const QString marker = QDir(newFolder).filePath(QString::fromLatin1(companyMarkerName));
        if (QFileInfo::exists(marker))
            co_return CompanyDirMigrationResult::alreadyDone;
        if (!hasAnyFile(oldFolder))
            co_return CompanyDirMigrationResult::noOldData;
        if (QFileInfo::exists(preferencesFile(newFolder))) {
            writeText(marker, QStringLiteral("skipped: new dir already has data\n"));
            co_return CompanyDirMigrationResult::newHasData;
        }
        makeFolder(newFolder);

        const QString base = QFileInfo(oldFolder).absoluteFilePath();
        const QString oldPreferences = QFileInfo(preferencesFile(oldFolder)).absoluteFilePath();
        const QDir target(newFolder);
        bool preferencesFound = false;
        walk(base, [&](const QFileInfo& entry) {
            const QString relative = entry.absoluteFilePath().mid(base.size());
            const QString to = target.path() + relative;
            if (entry.isDir()) {
                makeFolder(to);
            } else if (entry.isFile()) {
                if (entry.absoluteFilePath() == oldPreferences) {
                    preferencesFound = true;
                    return Walk::goOn;
                }
                makeFolder(QFileInfo(to).absolutePath());
                AtomicFile::copyOrThrow(entry.absoluteFilePath(), to);
            }
            return Walk::goOn;
        });
        // Last: its presence in the new folder means the copy is complete (see newHasData).
        if (preferencesFound)
            AtomicFile::copyOrThrow(oldPreferences, preferencesFile(newFolder));

        writeText(marker, QStringLiteral("copied from ") + oldFolder + u'\n');
        co_return CompanyDirMigrationResult::copied;
    } catch (...) {
        co_return CompanyDirMigrationResult::failed;
    }
}

QCoro::Task<> DataMigrations::migrateLegacyAppData()
{
    if (appData().isEmpty())
        co_return;
    try {
        const QString support = Folders::appSupport();
        const QString legacy = legacyFolder();
        if (samePath(support, legacy))
            co_return;
        const QString marker = QDir(support).filePath(QString::fromLatin1(legacyMarkerName));
        if (QFileInfo::exists(marker))
            co_return;
        if (!QFileInfo(legacy).isDir())
            co_return;
        const QString legacyPreferences = preferencesFile(legacy);
        if (!QFileInfo::exists(legacyPreferences) || !readText(legacyPreferences).contains(u"token"))
            co_return;

        const QString current = preferencesFile(support);
        const bool currentExists = QFileInfo::exists(current);
        bool signedIn = currentExists && readText(current).contains(u"token");
        if (!signedIn)
            signedIn = co_await secureStoreHoldsSignIn();
        if (signedIn) {
            // The current sign-in wins, now and after any later sign-out.
            writeText(marker, QStringLiteral("skipped: current data hold a sign-in\n"));
            co_return;
        }
        if (currentExists)
            AtomicFile::copyOrThrow(current, current + QString::fromLatin1(backupSuffix));
        makeFolder(support);
        AtomicFile::copyOrThrow(legacyPreferences, current);
        writeText(marker, QStringLiteral("copied from ") + legacy + u'\n');
        // The store is opened again, so the rest of the program sees the copied values.
        Preferences::instance().reload();
        applog::line(u"[Main]", QStringLiteral("migrated legacy preferences"));
    } catch (...) {
        applog::line(
            u"[Main]", QStringLiteral("legacy data migration skipped: ") + failureLogText(std::current_exception()));
    }
}
