#pragma once

#include <QCoroTask>
#include <QString>

// The result of copying the old company folder; only its name is used, in a console line.
enum class CompanyDirMigrationResult { sameDir, alreadyDone, noOldData, newHasData, copied, failed };

QString companyDirMigrationResultName(CompanyDirMigrationResult result);

// Carries data of earlier builds, kept in other folders under APPDATA, into the current
// application-support folder. Neither step ever fails; each prints what it did.
class DataMigrations final {
public:
    DataMigrations() = delete;

    // In the application-support folder: written once the company folder has been dealt with.
    static constexpr const char* companyMarkerName = ".migrated_from_com_example_velor";
    // In the application-support folder: written once the legacy preferences have been dealt with.
    static constexpr const char* legacyMarkerName = ".migrated_legacy_preferences";
    static constexpr const char* backupSuffix = ".pre-migrate.bak";

    // APPDATA\com.example.velor\曜禾云加速 and APPDATA\com.example.velor\velor ("" when APPDATA is unset).
    static QString oldCompanyFolder();
    static QString legacyFolder();

    // Copies the old company folder into the application-support folder once, before anything
    // reads the preferences. Prints "[Main] company dir migration: <result>".
    static QCoro::Task<> migrateCompanyDataDirStep();

    // The copy itself. Links and other reparse points are skipped; the preferences file is copied
    // last, so a copy that stops half-way is tried again in full at the next start.
    static QCoro::Task<CompanyDirMigrationResult> migrateCompanyDataDir(QString newFolder, QString oldFolder);

    // Whether the folder holds a regular file anywhere below it (links not followed).
    static bool hasAnyFile(const QString& folder);

    // Replaces the current preferences by the legacy ones when those hold a sign-in and the
    // current data hold none (neither the preferences file nor the secure store). Decided once:
    // a marker keeps a later sign-out from bringing the old sign-in back.
    static QCoro::Task<> migrateLegacyAppData();
};
