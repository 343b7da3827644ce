/*
 * Runs the two migrations that bring earlier data into the support folder: the copy of a whole old
 * company folder, and the copy of a legacy preferences file that holds a sign-in. Each test lays
 * out files under a temporary APPDATA, awaits the migration and compares the files, markers and
 * log lines it leaves. A marker file in the support folder keeps a later start from copying again,
 * so several tests run a migration twice. init() and cleanup() give each test, and each data row,
 * its own folders.
 */
#include "main/data_migrations.h"
#include "platform/preferences.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

// APPDATA points at a temporary folder; the application-support folder lies inside it as on
// Windows (APPDATA\曜禾云加速\曜禾云加速 · 溪棠专版).
class TestDataMigrations : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void companyFolder_data();
    void companyFolder();
    void failedCopyIsTriedAgainInFull();
    void companyStepPrintsItsResult();
    void nothingHappensWithoutAppData();
    void legacyPreferences_data();
    void legacyPreferences();
    void legacyCopyIsNotRepeatedAfterASignOut();
    void legacySecureStoreFailureChangesNothing();

private:
    // cleanPath removes the trailing slash that an empty rel would leave.
    QString appData(const QString& rel = {}) const { return QDir::cleanPath(root_->path() + "/appdata/" + rel); }
    QString support() const { return appData(QString::fromUtf8("曜禾云加速/曜禾云加速 · 溪棠专版")); }
    QString oldFolder() const { return appData(QString::fromUtf8("com.example.velor/曜禾云加速")); }
    QString legacy() const { return appData("com.example.velor/velor"); }
    static QByteArray read(const QString& p) { return tst::readFile(p); }
    // QVERIFY returns from this helper only, so after a failed write the calling test runs on,
    // already marked as failed.
    static void write(const QString& p, const QByteArray& b) { QVERIFY(tst::writeFile(p, b)); }

    std::unique_ptr<QTemporaryDir> root_;
    // Declared after root_ and so destroyed before it, the same order as in cleanup(): the support
    // folder in use lies inside root_.
    std::unique_ptr<tst::TempFolders> folders_;
};

void TestDataMigrations::init()
{
    root_ = std::make_unique<QTemporaryDir>();
    folders_ = std::make_unique<tst::TempFolders>();
    QDir().mkpath(appData());
    // APPDATA and the support location are both set before the root restarts, because the two must
    // describe the same tree.
    qputenv("APPDATA", QFile::encodeName(appData()));
    folders_->locations().appSupport = support();
    folders_->restartRoot(); // its preferences now live in the new folder
}

void TestDataMigrations::cleanup()
{
    // The variable is process-wide and would otherwise still name a deleted folder.
    qunsetenv("APPDATA");
    folders_.reset();
    root_.reset();
}

void TestDataMigrations::companyFolder_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("result");

    QTest::newRow("same folder, letter case aside") << "sameDir"
                                                    << "sameDir";
    QTest::newRow("marker already there") << "alreadyDone"
                                          << "alreadyDone";
    // This scenario has no branch in the test: init() creates no old folder, and the test adds
    // none.
    QTest::newRow("old folder missing") << "noOldFolder"
                                        << "noOldData";
    QTest::newRow("old folder with empty sub-folders only") << "emptyOld"
                                                            << "noOldData";
    QTest::newRow("new folder has preferences") << "newHasData"
                                                << "newHasData";
    QTest::newRow("tree copied, links skipped") << "copy"
                                                << "copied";
}

void TestDataMigrations::companyFolder()
{
    QFETCH(QString, scenario);
    QFETCH(QString, result);
    const QString marker = support() + "/" + DataMigrations::companyMarkerName;
    QString newFolder = support();
    QString old = oldFolder();

    if (scenario == "sameDir") {
        // Differs from the old folder in letter case only. On a case-sensitive file system these
        // are two paths, so the result must come from comparing the names without case.
        newFolder = appData(QString::fromUtf8("COM.Example.Velor/曜禾云加速"));
        write(old + "/preferences.json", "{}");
    } else if (scenario == "alreadyDone") {
        write(old + "/preferences.json", "{}");
        // There is data to copy here, so the marker alone stops the migration.
        write(marker, "copied from x\n");
    } else if (scenario == "emptyOld") {
        // Folders are nested but hold no file, which counts as no data.
        QDir().mkpath(old + "/a/b");
        QDir().mkpath(old + "/c");
    } else if (scenario == "newHasData") {
        write(old + "/preferences.json", R"({"old":true})");
        // Exists in the old folder only, to show that files which clash with nothing are not
        // merged in either.
        write(old + "/rules/geoip.dat", "old");
        write(support() + "/preferences.json", R"({"new":true})");
    } else if (scenario == "copy") {
        write(old + "/preferences.json", R"({"api_token":"t"})");
        write(old + "/bin/config.json", "cfg");
        write(old + "/rules/deep/geosite.dat", "new rules");
        // With no preferences.json beside it, this file does not count as existing data: the copy
        // goes ahead and overwrites it.
        write(support() + "/rules/deep/geosite.dat", "stale");
        write(root_->path() + "/outside/secret.txt", "outside");
        // One link to a file and one to a folder, both leading out of the old tree; following them
        // would bring in outside content.
        QVERIFY(QFile::link(root_->path() + "/outside/secret.txt", old + "/link.txt"));
        QVERIFY(QFile::link(root_->path() + "/outside", old + "/linked-folder"));
    }

    const auto got = tst::await(DataMigrations::migrateCompanyDataDir(newFolder, old));
    QCOMPARE(companyDirMigrationResultName(got), result);

    if (scenario == "sameDir" || scenario == "noOldFolder" || scenario == "emptyOld") {
        // These results leave no marker, so a later start looks at the old folder again.
        QVERIFY(!QFile::exists(newFolder + "/" + DataMigrations::companyMarkerName));
        QVERIFY(!QFile::exists(newFolder + "/preferences.json"));
    } else if (scenario == "newHasData") {
        // A skip is recorded as well, which is why the second call below returns alreadyDone and
        // not newHasData.
        QCOMPARE(read(marker), QByteArray("skipped: new dir already has data\n"));
        QCOMPARE(read(support() + "/preferences.json"), QByteArray(R"({"new":true})"));
        QVERIFY(!QFile::exists(support() + "/rules/geoip.dat"));
        // The next start finds the marker.
        QCOMPARE(
            tst::await(DataMigrations::migrateCompanyDataDir(newFolder, old)), CompanyDirMigrationResult::alreadyDone);
    } else if (scenario == "copy") {
        QCOMPARE(read(marker), ("copied from " + old + "\n").toUtf8());
        QCOMPARE(read(support() + "/preferences.json"), QByteArray(R"({"api_token":"t"})"));
        QCOMPARE(read(support() + "/bin/config.json"), QByteArray("cfg"));
        QCOMPARE(read(support() + "/rules/deep/geosite.dat"), QByteArray("new rules"));
        // exists() follows links and is false for a broken one, so isSymLink() is needed to rule
        // out a copied link.
        QVERIFY(!QFileInfo::exists(support() + "/link.txt") && !QFileInfo(support() + "/link.txt").isSymLink());
        QVERIFY(!QFileInfo::exists(support() + "/linked-folder"));
        // Nothing is moved out of the old folder.
        QCOMPARE(read(old + "/preferences.json"), QByteArray(R"({"api_token":"t"})"));
    }
}

void TestDataMigrations::failedCopyIsTriedAgainInFull()
{
    const QString old = oldFolder();
    write(old + "/preferences.json", R"({"k":1})");
    write(old + "/a/one.txt", "1");
    write(old + "/z/blocked.txt", "2");
    // A folder where a file must go makes that copy fail half-way.
    QDir().mkpath(support() + "/z/blocked.txt");

    QCOMPARE(tst::await(DataMigrations::migrateCompanyDataDir(support(), old)), CompanyDirMigrationResult::failed);
    // A marker here would make the next start return alreadyDone and leave the copy incomplete.
    QVERIFY(!QFile::exists(support() + "/" + DataMigrations::companyMarkerName));
    // The preferences file comes last, so the next start does not mistake the half copy for data.
    QVERIFY(!QFile::exists(support() + "/preferences.json"));

    // With the obstacle gone, the same call must return copied. Had the failed run left a
    // preferences.json, it would return newHasData and blocked.txt would never arrive.
    QVERIFY(QDir(support() + "/z/blocked.txt").removeRecursively());
    QCOMPARE(tst::await(DataMigrations::migrateCompanyDataDir(support(), old)), CompanyDirMigrationResult::copied);
    QCOMPARE(read(support() + "/z/blocked.txt"), QByteArray("2"));
    QCOMPARE(read(support() + "/preferences.json"), QByteArray(R"({"k":1})"));
}

void TestDataMigrations::companyStepPrintsItsResult()
{
    write(oldFolder() + "/preferences.json", "{}");
    tst::LogCapture log;
    // Unlike migrateCompanyDataDir(), the step is given no folders, so this also covers how it
    // finds them.
    tst::await(DataMigrations::migrateCompanyDataDirStep());
    QCOMPARE(log.lines(), QStringList({"[Main] company dir migration: copied"}));
    // Without this the second comparison would see both lines.
    log.clear();
    tst::await(DataMigrations::migrateCompanyDataDirStep());
    QCOMPARE(log.lines(), QStringList({"[Main] company dir migration: alreadyDone"}));
}

void TestDataMigrations::nothingHappensWithoutAppData()
{
    // Both migrations have something to copy, so the unset variable is the only reason for them to
    // do nothing.
    write(oldFolder() + "/preferences.json", R"({"api_token":"x"})");
    write(legacy() + "/preferences.json", R"({"api_token":"x"})");
    qunsetenv("APPDATA");
    tst::LogCapture log;
    tst::await(DataMigrations::migrateCompanyDataDirStep());
    tst::await(DataMigrations::migrateLegacyAppData());
    QVERIFY(log.lines().isEmpty());
    // Hidden entries are listed too, so that a marker would show whatever its name.
    QVERIFY(QDir(support()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

void TestDataMigrations::legacyPreferences_data()
{
    QTest::addColumn<QByteArray>("legacyPrefs"); // empty: no legacy file
    QTest::addColumn<QByteArray>("currentPrefs"); // empty: no current file
    QTest::addColumn<QString>("storedToken"); // in the secure store
    QTest::addColumn<bool>("replaced");
    QTest::addColumn<QString>("marker"); // empty: none

    // The token makes the file worth copying; the locale "en" differs from the current "zh", so
    // the test can tell which file won.
    const QByteArray legacyIn = R"({"api_token":"old","app_locale_code":"en"})";
    QTest::newRow("sign-in only in the legacy file")
        << legacyIn << QByteArray(R"({"app_locale_code":"zh"})") << "" << true << "copied from ";
    QTest::newRow("no current file") << legacyIn << QByteArray() << "" << true << "copied from ";
    QTest::newRow("both hold a sign-in") << legacyIn << QByteArray(R"({"api_token":"new"})") << "" << false
                                         << "skipped: current data hold a sign-in\n";
    // The current file alone looks signed out; only the secure store shows the sign-in that blocks
    // the copy.
    QTest::newRow("current sign-in in the secure store") << legacyIn << QByteArray(R"({"app_locale_code":"zh"})")
                                                         << "new" << false << "skipped: current data hold a sign-in\n";
    // No marker is left, so a legacy file that gains a sign-in later can still be copied.
    QTest::newRow("legacy file without a sign-in")
        << QByteArray(R"({"app_locale_code":"en"})") << QByteArray(R"({"app_locale_code":"zh"})") << "" << false << "";
    QTest::newRow("no legacy file") << QByteArray() << QByteArray(R"({"app_locale_code":"zh"})") << "" << false << "";
}

void TestDataMigrations::legacyPreferences()
{
    QFETCH(QByteArray, legacyPrefs);
    QFETCH(QByteArray, currentPrefs);
    QFETCH(QString, storedToken);
    QFETCH(bool, replaced);
    QFETCH(QString, marker);
    // The folder exists in every row, so "no legacy file" means an empty folder, not a missing
    // one.
    QDir().mkpath(legacy());
    if (!legacyPrefs.isEmpty())
        write(legacy() + "/preferences.json", legacyPrefs);
    if (!currentPrefs.isEmpty())
        write(support() + "/preferences.json", currentPrefs);
    if (!storedToken.isEmpty())
        tst::await(folders_->secureStore().write("api_token", storedToken));

    tst::LogCapture log;
    tst::await(DataMigrations::migrateLegacyAppData());

    const QString current = support() + "/preferences.json";
    const QString backup = current + DataMigrations::backupSuffix;
    const QString markerPath = support() + "/" + DataMigrations::legacyMarkerName;
    if (replaced) {
        QCOMPARE(read(current), legacyPrefs);
        // A backup appears only if there was a file to replace; the "no current file" row must
        // leave none.
        QCOMPARE(QFile::exists(backup), !currentPrefs.isEmpty());
        if (!currentPrefs.isEmpty())
            QCOMPARE(read(backup), currentPrefs);
        QCOMPARE(log.lines(), QStringList({"[Main] migrated legacy preferences"}));
        // The running program sees the copied values.
        QCOMPARE(Preferences::instance().getString("app_locale_code"), std::optional<QString>("en"));
    } else {
        QCOMPARE(read(current), currentPrefs);
        QVERIFY(!QFile::exists(backup));
        QVERIFY(log.lines().isEmpty());
    }
    // Only the start of the marker is compared, which leaves open what follows "copied from ".
    if (marker.isEmpty())
        QVERIFY(!QFile::exists(markerPath));
    else
        QVERIFY(QString::fromUtf8(read(markerPath)).startsWith(marker));
}

void TestDataMigrations::legacyCopyIsNotRepeatedAfterASignOut()
{
    write(legacy() + "/preferences.json", R"({"api_token":"old","routing":"legacy"})");
    write(support() + "/preferences.json", R"({"routing":"first"})");
    tst::await(DataMigrations::migrateLegacyAppData());
    // The legacy file replaces the current one whole, with no merging of keys: routing goes from
    // "first" to "legacy".
    QCOMPARE(read(support() + "/preferences.json"), QByteArray(R"({"api_token":"old","routing":"legacy"})"));

    // Later: the sign-in moved to the secure store, the user changed settings and signed out.
    write(support() + "/preferences.json", R"({"routing":"changed since"})");
    tst::LogCapture log;
    tst::await(DataMigrations::migrateLegacyAppData());
    QCOMPARE(read(support() + "/preferences.json"), QByteArray(R"({"routing":"changed since"})"));
    // The backup still holds "first"; a second copy would have put "changed since" there.
    QCOMPARE(
        read(support() + "/preferences.json" + DataMigrations::backupSuffix), QByteArray(R"({"routing":"first"})"));
    QVERIFY(log.lines().isEmpty());
}

void TestDataMigrations::legacySecureStoreFailureChangesNothing()
{
    write(legacy() + "/preferences.json", R"({"api_token":"old"})");
    write(support() + "/preferences.json", R"({"a":1})");
    // With the store failing, the migration cannot tell whether the user is signed in. It must not
    // replace the file on a guess, though with a working store this same layout would be copied.
    folders_->secureStore().failWith("NoBackendAvailable");
    tst::LogCapture log;
    tst::await(DataMigrations::migrateLegacyAppData());
    QCOMPARE(log.lines(), QStringList({"[Main] legacy data migration skipped: secure store unavailable"}));
    QCOMPARE(read(support() + "/preferences.json"), QByteArray(R"({"a":1})"));
    // No marker, so the migration is tried again at a start where the store answers.
    QVERIFY(!QFile::exists(support() + "/" + DataMigrations::legacyMarkerName));
}

QTEST_MAIN(TestDataMigrations)
#include "tst_data_migrations.moc"
