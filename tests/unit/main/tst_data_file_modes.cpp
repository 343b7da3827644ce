/*
 * Checks the permission bits of the data the program stores. One test sends real writers
 * (preferences, proxy state, core documents, log, subscription cache, rules) into a support folder
 * that does not exist yet, then walks the tree for entries with the wrong mode. The other builds a
 * tree with wider modes by hand and lets the start-up recovery narrow it. Both hold the umask at
 * 022 throughout, because a stricter inherited mask would hide a writer that sets no mode itself.
 */
#include "engine/connection_log.h"
#include "engine/singbox_document.h"
#include "engine/singbox_service.h"
#include "engine/subscription_service.h"
#include "engine/xray_document.h"
#include "main/startup_recovery.h"
#include "platform/preferences.h"
#include "platform/run_record.h"
#include "platform/state_file_system_proxy.h"
#include "routing/geo_data_manager.h"
#include "support/fake_panel.h"
#include "support/panel_session.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

// Under the usual umask 022 the program's data (the account's e-mail, the device id, the remote
// configuration, node credentials) must still be readable by its owner alone.
namespace {

int modeOf(const QString& path)
{
    // lstat reports a link itself, not its target. The mask drops the file type but keeps the
    // special bits, so 0100644 gives 0644; the -1 for a failed call equals no expected mode.
    struct stat info { };
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Every entry below the folder (and the folder) with a mode other than 0700 for a folder and
// 0600 for a file, as "path 0644".
QStringList looseEntries(const QString& folder)
{
    QStringList loose;
    const auto check = [&](const QString& path) {
        const int expected = QFileInfo(path).isDir() ? 0700 : 0600;
        // An executable file at 0700 is listed too, since files are measured against 0600 only;
        // the start-up test relies on that for bin/xray.
        if (const int mode = modeOf(path); mode != expected)
            loose << QDir(folder).relativeFilePath(path) + QStringLiteral(" 0") + QString::number(mode, 8);
    };
    check(folder);
    QDirIterator it(
        folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        check(it.next());
    // Directory order is not fixed, so the list is sorted before it is compared.
    loose.sort();
    return loose;
}

struct Umask {
    // The mask belongs to the whole process, so the old one is put back when the test ends.
    mode_t saved = ::umask(022);
    ~Umask() { ::umask(saved); }
};

} // namespace

class TestDataFileModes : public QObject {
    Q_OBJECT

private slots:
    void everyFileTheProgramWritesIsTheOwners();
    void startUpRestrictsWhatAnEarlierVersionLeft();
};

void TestDataFileModes::everyFileTheProgramWritesIsTheOwners()
{
    const Umask umask;
    tst::FakePanel panel;
    panel.subscriptionBody = "vless://u1@a.example.com:443#A";
    tst::PanelSession session(panel);
    // A support folder that the program makes itself, with a parent of its own (the company's).
    const QString company = session.folders().root() + QStringLiteral("/fresh/company");
    const QString support = company + QStringLiteral("/product");
    session.folders().locations().appSupport = support;
    // The location must change before the restart, so that the preferences and the writers below
    // use the new folder.
    session.folders().restartRoot();
    QVERIFY(
        Preferences::instance().setString(QString::fromLatin1(RemoteConfigService::activeDomainKey), panel.origin()));

    QVERIFY(runrecord::addCore({77, QStringLiteral("mark"), QStringLiteral("xray")}));
    tst::await(StateFileSystemProxy().setProxy(true, 10809));
    XrayDocument::write(Json {{"outbounds", Json::array()}});
    SingboxDocument::write(Json {{"outbounds", Json::array()}}, SingboxService::configPath());
    tst::await(logConnectError(QStringLiteral("a connect failed")));
    QCOMPARE(tst::await(SubscriptionService(session.api()).fetchNodes(true)).size(), 1);
    QTemporaryDir assets;
    QVERIFY(tst::writeFile(assets.filePath(QStringLiteral("geosite.dat")), "rules"));
    GeoDataManager::Options options;
    options.assetFolder = assets.path();
    GeoDataManager rules(options);
    tst::await(rules.ensureBundled());

    // The walk cannot report a file that was never written, so each expected file is looked for
    // first.
    for (const char* name : {"preferences.json", "run-record.json", "system-proxy.json", "bin/config.json",
             "singbox-config.json", "velor.log", "subscription.txt", "rules/geosite.dat", "rules/state.json"})
        QVERIFY2(QFileInfo::exists(support + u'/' + QString::fromLatin1(name)), name);
    QCOMPARE(looseEntries(support), QStringList());
    // This folder lies above the support folder, where the walk does not reach.
    QCOMPARE(modeOf(company), 0700);
}

void TestDataFileModes::startUpRestrictsWhatAnEarlierVersionLeft()
{
    const Umask umask;
    tst::TempFolders folders;
    const QString support = folders.appSupport();
    QVERIFY(QDir().mkpath(support + QStringLiteral("/rules")));
    QVERIFY(QDir().mkpath(support + QStringLiteral("/bin")));
    for (const char* name : {"preferences.json", "system-proxy.json", "velor.log", "rules/geosite.dat"})
        QVERIFY(tst::writeFile(support + u'/' + QString::fromLatin1(name), "{}"));
    QVERIFY(tst::writeFile(support + QStringLiteral("/bin/xray"), "#!/bin/sh\n"));
    // The empty name stands for the support folder itself.
    for (const char* name : {"", "/rules", "/bin", "/bin/xray"})
        QCOMPARE(::chmod(QFile::encodeName(support + QString::fromLatin1(name)).constData(), 0755), 0);
    // Confirms the loose starting point: 0666 less the umask 022 is 0644.
    QCOMPARE(modeOf(support + QStringLiteral("/preferences.json")), 0644);

    StateFileSystemProxy proxy;
    tst::LogCapture log;
    // Group and other rights go while the owner's stay: folders and bin/xray drop from 0755 to
    // 0700, the data files from 0644 to 0600.
    tst::await(startuprecovery::recoverEarlierRun(proxy));

    // The core program keeps its owner's execute right.
    QCOMPARE(looseEntries(support), QStringList({"bin/xray 0700"}));
    QVERIFY(log.contains(QStringLiteral("readable to their owner only")));
}

QTEST_MAIN(TestDataFileModes)
#include "tst_data_file_modes.moc"
