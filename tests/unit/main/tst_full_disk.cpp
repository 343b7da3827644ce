#include "engine/singbox_document.h"
#include "engine/singbox_service.h"
#include "engine/subscription_service.h"
#include "engine/xray_core_files.h"
#include "engine/xray_document.h"
#include "main/data_migrations.h"
#include "panel/api_config.h"
#include "panel/remote_config_service.h"
#include "platform/preferences.h"
#include "platform/run_record.h"
#include "platform/state_file_system_proxy.h"
#include "routing/geo_data_manager.h"
#include "support/fake_panel.h"
#include "support/full_disk.h"
#include "support/panel_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <map>

// Every kind of file the program keeps, saved once more on a file system with no room left: the
// save says it failed and why, the old file stays byte for byte, no temporary file is left, and
// the program started again over the same folder finds what it had.
namespace {

const QString locale = QStringLiteral("app_locale_code");

// The support folder on the full disk, a panel for the subscription and a rule asset folder.
struct World {
    tst::FakePanel panel;
    tst::PanelSession session {panel};
    QTemporaryDir assets;
    QString support;

    explicit World(const QString& folder)
        : support(folder)
    {
        session.folders().locations().appSupport = support;
        session.folders().restartRoot();
        restarted();
    }
    // What a new process has: the panel's origin read again from the preferences.
    void restarted()
    {
        if (!Preferences::instance().contains(QString::fromLatin1(RemoteConfigService::activeDomainKey)))
            Preferences::instance().setString(
                QString::fromLatin1(RemoteConfigService::activeDomainKey), panel.origin());
        ApiConfig::forgetCaches();
    }
    void restart()
    {
        session.folders().restartRoot();
        restarted();
    }
    GeoDataManager::Options rules() const
    {
        GeoDataManager::Options options;
        options.assetFolder = assets.path();
        return options;
    }
    // The program's assets: a rule file and a core program, each with a next version beside it,
    // written while there is room (a file-size limit would cut them too) and put in place later.
    QString ruleAsset() const { return assets.filePath("geosite.dat"); }
    QString coreAsset() const
    {
        return assets.filePath("program/data/assets/bin/linux/") + XrayCoreFiles::coreFileName();
    }
    void ship(const QString& path, const QByteArray& now, const QByteArray& next)
    {
        QVERIFY(tst::writeFile(path, now));
        QVERIFY(tst::writeFile(path + ".next", next));
        for (const QString& file : {path, path + ".next"})
            QVERIFY(QFile::setPermissions(file, QFile::permissions(file) | QFileDevice::ExeOwner));
    }
    void shipNext(const QString& path)
    {
        QVERIFY(QFile::remove(path));
        QVERIFY(QFile::rename(path + ".next", path));
    }
    void useProgramAssets()
    {
        session.folders().locations().program = assets.filePath("program");
        session.folders().locations().data = assets.filePath("program/data");
    }
};

QStringList names(const ServerNodeList& nodes)
{
    QStringList out;
    for (const ServerNodePtr& node : nodes)
        out << node->name();
    return out;
}

Json parsedFile(const QString& path)
{
    return json::parse(QByteArrayView(tst::readFile(path))).value_or(Json());
}

QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

struct Case {
    // The file, relative to the support folder.
    QString file;
    // Writes the old content through the program while there is room.
    std::function<void(World&)> setUp;
    // The same save with other content on the full disk.
    std::function<void(World&)> saveAgain;
    // Whether the program's call fails by throwing (else it returns false or says nothing).
    bool throws = false;
    // What the program started again finds.
    std::function<void(World&)> afterRestart;
};

const Json xrayOld = Json {{"log", {{"loglevel", "warning"}}}, {"outbounds", Json::array({{{"tag", "old"}}})}};
const Json xrayNew = Json {{"log", {{"loglevel", "warning"}}}, {"outbounds", Json::array({{{"tag", "new"}}})}};

const std::map<QString, Case>& cases()
{
    static const std::map<QString, Case> table {
        {"preferences",
            {"preferences.json",
                [](World&) {
                    QVERIFY(Preferences::instance().setString(locale, "en"));
                    QVERIFY(Preferences::instance().setString("last_node_name", "香港 01"));
                },
                [](World&) { QVERIFY(!Preferences::instance().setString(locale, "zh")); }, false,
                [](World&) {
                    QCOMPARE(Preferences::instance().getString(locale), "en");
                    QCOMPARE(Preferences::instance().getString("last_node_name"), "香港 01");
                }}},
        {"run record",
            {"run-record.json",
                [](World&) {
                    QVERIFY(runrecord::addCore({4242, "mark-1", "xray"}));
                },
                [](World&) {
                    QVERIFY(!runrecord::addCore({4343, "mark-2", "sing-box"}));
                },
                false,
                [](World&) {
                    QCOMPARE(runrecord::read().cores, QList<runrecord::Core>({{4242, "mark-1", "xray"}}));
                }}},
        {"system proxy state",
            {"system-proxy.json", [](World&) { tst::await(StateFileSystemProxy().setProxy(true, 10809)); },
                [](World&) { tst::await(StateFileSystemProxy().setProxy(false, 0)); }, true,
                [](World&) {
                    const auto values = tst::await(StateFileSystemProxy().currentValues());
                    QVERIFY(values);
                    QVERIFY(values->enabled);
                    QCOMPARE(values->server, "127.0.0.1:10809");
                }}},
        {"core document",
            {"bin/config.json", [](World&) { XrayDocument::write(xrayOld); },
                [](World&) { XrayDocument::write(xrayNew); }, true,
                [](World&) { QCOMPARE(json::dump(parsedFile(XrayDocument::configPath())), json::dump(xrayOld)); }}},
        {"TUN core document",
            {"singbox-config.json", [](World&) { SingboxDocument::write(xrayOld, SingboxService::configPath()); },
                [](World&) { SingboxDocument::write(xrayNew, SingboxService::configPath()); }, true,
                [](World&) { QCOMPARE(json::dump(parsedFile(SingboxService::configPath())), json::dump(xrayOld)); }}},
        {"subscription cache",
            {"subscription.txt",
                [](World& w) {
                    w.panel.subscriptionBody
                        = "vless://u1@a.example.com:443#Old%20A\ntrojan://p@b.example.com:443#Old%20B";
                    QCOMPARE(names(tst::await(SubscriptionService(w.session.api()).fetchNodes(true))),
                        QStringList({"Old A", "Old B"}));
                },
                [](World& w) {
                    w.panel.subscriptionBody = "vless://u9@n.example.com:443#New";
                    // The list downloaded is still shown; only the cache of it could not be kept.
                    QCOMPARE(
                        names(tst::await(SubscriptionService(w.session.api()).fetchNodes(true))), QStringList({"New"}));
                },
                false,
                [](World& w) {
                    const int downloads = w.panel.count("GET", "/client/subscribe");
                    QCOMPARE(names(tst::await(SubscriptionService(w.session.api()).fetchNodes())),
                        QStringList({"Old A", "Old B"}));
                    QCOMPARE(w.panel.count("GET", "/client/subscribe"), downloads);
                }}},
        {"rule file",
            {"rules/geosite.dat",
                [](World& w) {
                    w.ship(w.ruleAsset(), "shipped v1\n", QByteArray(8192, 'n'));
                    GeoDataManager manager(w.rules());
                    tst::await(manager.ensureBundled());
                },
                [](World& w) {
                    w.shipNext(w.ruleAsset());
                    GeoDataManager manager(w.rules());
                    tst::await(manager.ensureBundled());
                },
                true,
                [](World& w) {
                    const Json state = parsedFile(w.support + "/rules/state.json");
                    const Json* files = json::member(state, "files");
                    const Json* record = files ? json::member(*files, "geosite.dat") : nullptr;
                    QVERIFY(record);
                    QCOMPARE(json::dump(*record),
                        json::dump(Json {{"sha256", sha("shipped v1\n").toStdString()}, {"source", "bundled"}}));
                    GeoDataManager manager(w.rules());
                    QCOMPARE(tst::readFile(manager.rulesDir() + "/geosite.dat"), QByteArray("shipped v1\n"));
                }}},
        {"core program copy",
            {"bin/xray",
                [](World& w) {
                    w.useProgramAssets();
                    w.ship(w.coreAsset(), "#!/bin/sh\n# v1\n", "#!/bin/sh\n# v2\n" + QByteArray(8192, '#'));
                    XrayCoreFiles::ensureDesktopAssets();
                },
                [](World& w) {
                    w.shipNext(w.coreAsset());
                    XrayCoreFiles::ensureDesktopAssets();
                },
                true,
                [](World& w) {
                    const QString core = w.support + "/bin/xray";
                    QCOMPARE(tst::readFile(core), QByteArray("#!/bin/sh\n# v1\n"));
                    QVERIFY(QFileInfo(core).permissions() & QFileDevice::ExeOwner);
                }}},
        {"preferences replaced by a legacy copy",
            {"preferences.json",
                [](World& w) {
                    // Signed out here, signed in in the legacy folder: the migration copies.
                    tst::await(w.session.secureStore().remove(QString::fromLatin1(ApiConfig::tokenKey)));
                    tst::await(w.session.secureStore().remove(QString::fromLatin1(ApiConfig::authDataKey)));
                    QVERIFY(Preferences::instance().setString(locale, "en"));
                    const QString legacy = DataMigrations::legacyFolder();
                    QVERIFY(QDir().mkpath(legacy));
                    QVERIFY(tst::writeFile(
                        legacy + "/preferences.json", R"({"api_token":"legacy","app_locale_code":"zh"})"));
                },
                [](World&) { tst::await(DataMigrations::migrateLegacyAppData()); }, false,
                [](World&) { QCOMPARE(Preferences::instance().getString(locale), "en"); }}},
    };
    return table;
}

// Temporary files of saves: anything in the folder beside what was there, the filler excepted.
QStringList entriesOf(const QString& folder)
{
    QStringList out;
    for (const QFileInfo& entry :
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        if (entry.fileName() != QStringLiteral(".filler"))
            out << entry.fileName();
    return out;
}

} // namespace

class TestFullDisk : public QObject {
    Q_OBJECT

private slots:
    void saveKeepsTheOldFile_data();
    void saveKeepsTheOldFile();
};

void TestFullDisk::saveKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("kind");
    for (const auto& [kind, c] : cases())
        QTest::newRow(qPrintable(kind)) << kind;
}

void TestFullDisk::saveKeepsTheOldFile()
{
    QFETCH(QString, kind);
    const Case& c = cases().at(kind);
    // Declared first: unmounted after everything that uses it has gone.
    tst::FullDisk disk;
    if (!disk.failure().isEmpty())
        QSKIP(qPrintable(disk.failure()));
    // The legacy folder lies under APPDATA, also on the full disk.
    qputenv("APPDATA", QFile::encodeName(disk.path() + "/appdata"));
    const auto unsetAppData = qScopeGuard([] { qunsetenv("APPDATA"); });
    World world(disk.path() + "/support");

    c.setUp(world);
    if (QTest::currentTestFailed())
        return;
    const QString path = world.support + u'/' + c.file;
    const QByteArray before = tst::readFile(path);
    QVERIFY(!before.isEmpty());
    const QString folder = QFileInfo(path).absolutePath();
    const QStringList entries = entriesOf(folder);

    QVERIFY(disk.fill());
    tst::LogCapture log;
    QString thrown;
    try {
        c.saveAgain(world);
    } catch (const Error& e) {
        thrown = e.message();
    }
    if (QTest::currentTestFailed())
        return;

    QCOMPARE(tst::readFile(path), before);
    QCOMPARE(entriesOf(folder), entries);
    // The reason reaches the log, and the caller when the save throws.
    const QString reason = disk.expectedReason() + QStringLiteral(" on writing ");
    QVERIFY2(log.contains(reason), qPrintable(log.lines().join(u'\n')));
    if (c.throws)
        QVERIFY2(thrown.contains(reason), qPrintable(thrown));

    world.restart();
    c.afterRestart(world);
}

QTEST_MAIN(TestFullDisk)
#include "tst_full_disk.moc"
