/*
 * Drives GeoDataManager against a temporary support folder, a writable asset folder and a fake
 * mirror, then checks the rule files it leaves on disk, the record it keeps in state.json and the
 * requests the mirror saw. ensureBundled() is tested as the local installation and repair,
 * refresh() as the signed update that runs the same installation before it asks the mirror. A
 * usual test sets up the mirror or damages the folder, awaits one of these calls and compares
 * files with records, since a file whose hash disagrees with its record is replaced at the next
 * installation. Other tests hold a download open or start several calls at once to check how they
 * overlap. The signature check is tested alone, without files or a mirror.
 */
#include "routing/geo_data_manager.h"

#include "l10n/locale_controller.h"
#include "l10n/tr.h"

#include "support/fake_mirror.h"
#include "support/test_helpers.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace std::chrono_literals;

// Json values compare by their text, which the failure message then shows.
#define QCOMPARE_JSON(actual, expected) QCOMPARE(json::dump(actual), json::dump(expected))

namespace {

// In milliseconds, the unit of nowMs(). The type is 64 bits wide, so products such as -2 * 60 *
// minute are computed in 64 bits too.
constexpr qint64 minute = 60 * 1000;

// The content carries the file's name, for example "shipped gfw.txt" and a line feed, so a file
// installed under the wrong name fails the comparison.
QByteArray assetBytes(const QString& name)
{
    return "shipped " + name.toUtf8() + "\n";
}

// Gives 64 lower-case hex digits, the form in which state.json and the mirror's entries hold a
// hash. The comparisons are by text, so upper-case digits would not match.
QString sha(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A home for the support folder, an asset folder, a mirror and a manager that uses all three.
struct Fixture {
    tst::TempFolders folders;
    QTemporaryDir assets;
    tst::FakeMirror mirror;
    // Declared last, so it is destroyed first, while the mirror and both folders still exist. It
    // is a pointer so that a test can put in a manager with other options.
    std::unique_ptr<GeoDataManager> manager;

    explicit Fixture(const QStringList& shipped = GeoDataManager::allFiles())
    {
        // The assets are in place before the manager is made. The constructor itself installs
        // nothing; a test has to call ensureBundled() or refresh() for the rules folder to fill.
        for (const QString& name : shipped)
            setAsset(name, assetBytes(name));
        manager = std::make_unique<GeoDataManager>(options());
    }

    // Returns a fresh copy, so a test can change one option, such as the file timeout, and build
    // another manager for the same mirror and assets.
    GeoDataManager::Options options() const
    {
        GeoDataManager::Options o;
        o.publicKey = tst::FakeMirror::publicKey();
        o.mirrorOrigin = mirror.origin();
        o.assetFolder = assets.path();
        return o;
    }

    // Also used after an installation to play an application update that ships different data
    // under the same name.
    void setAsset(const QString& name, const QByteArray& bytes)
    {
        QVERIFY(tst::writeFile(assets.filePath(name), bytes));
    }
    QString rules() const { return folders.appSupport() + QStringLiteral("/rules"); }
    QString path(const QString& name) const { return rules() + u'/' + name; }
    QByteArray file(const QString& name) const { return tst::readFile(path(name)); }
    Json state() const
    {
        // Reads the disk on each call, so the tests see what was really stored and not what the
        // manager holds in memory. Text that does not parse gives a default Json. The view points
        // into a temporary that lives until the end of this statement, which covers the parsing.
        auto parsed = json::parse(QByteArrayView(tst::readFile(path(QStringLiteral("state.json")))));
        return parsed ? *parsed : Json();
    }
    Json record(const QString& name) const
    {
        // The pointers below lead into this local copy, so the record is returned by value. A
        // missing "files" or a missing entry gives a default Json, and a comparison then fails
        // with a readable text.
        const Json s = state();
        const Json* files = json::member(s, "files");
        const Json* r = files ? json::member(*files, name.toStdString()) : nullptr;
        return r ? *r : Json();
    }
    // Every file of the rules folder with its content.
    QMap<QString, QByteArray> snapshot() const
    {
        // The map is sorted by name, so the key lists of two snapshots can be compared directly.
        // state.json is part of it, and so would be any temporary file left behind.
        QMap<QString, QByteArray> out;
        for (const QString& name : QDir(rules()).entryList(QDir::Files))
            out[name] = file(name);
        return out;
    }
};

// Comparison is by the whole text, so a record equal to this one also has no further key, such as
// the "version" of a download.
Json bundled(const QByteArray& bytes)
{
    return Json {{"sha256", sha(bytes).toStdString()}, {"source", "bundled"}};
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row with a new fixture or none
// at all.
class TestGeoDataManager : public QObject {
    Q_OBJECT

private slots:
    void freshInstallWritesEveryShippedFile();
    void shippedAssetsWithoutRuleSets();
    void ensureBundledRepairs_data();
    void ensureBundledRepairs();
    void ensureBundledFailsOnBadRecord();
    void unchangedFolderIsLeftAlone();
    void validUpdateReplacesFiles();
    void currentFilesAreNotDownloaded();
    void failedUpdateLeavesFilesUntouched_data();
    void failedUpdateLeavesFilesUntouched();
    void failureAfterAReplacementKeepsIt();
    void stalledDownloadTimesOut();
    void hourlyCheck();
    void checkTimeInTheFutureIsDue();
    void secondRefreshWhileOneRuns();
    void installRunsWhileADownloadWaits();
    void installAndCheckTakeTurns();
    void autoUpdateTimerIsMadeOnce();
    void verifySignature_data();
    void verifySignature();
};

void TestGeoDataManager::freshInstallWritesEveryShippedFile()
{
    Fixture f;
    tst::await(f.manager->ensureBundled());

    for (const QString& name : GeoDataManager::allFiles()) {
        QCOMPARE(f.file(name), assetBytes(name));
        QCOMPARE_JSON(f.record(name), bundled(assetBytes(name)));
    }
    Json state = f.state();
    // One entry per shipped file. With state.json itself that makes the 15 files counted at the
    // end.
    QCOMPARE(state["files"].size(), size_t(14));
    // Only a mirror update stores a version. Without one, version() falls back to the translated
    // label compared here.
    QVERIFY(!state.contains("version"));
    QCOMPARE(f.manager->version(), l10n::tr(u"内置"));
    // Installing from the assets is not a check of the mirror, so it sets neither a check time nor
    // an error.
    QVERIFY(!f.manager->lastCheck());
    QVERIFY(!f.manager->lastError());
    QCOMPARE(f.manager->availableRuleSets(), GeoDataManager::ruleSetTags());
    QCOMPARE(f.manager->rulesDir(), QDir::toNativeSeparators(f.rules()));
    // No temporary file is left behind.
    QCOMPARE(QDir(f.rules()).entryList(QDir::Files).size(), 15);
}

void TestGeoDataManager::shippedAssetsWithoutRuleSets()
{
    // The build's own asset folder: the rule-set files are not shipped, so they are simply not
    // available (not damaged): nothing is written for them and no tag is offered.
    tst::TempFolders folders;
    // Declared before the manager, as in the fixture, so that it outlives it.
    tst::FakeMirror mirror;
    GeoDataManager::Options options;
    options.publicKey = tst::FakeMirror::publicKey();
    options.mirrorOrigin = mirror.origin();
    // The macro must expand to a string literal: the compiler joins it with the path that follows.
    options.assetFolder = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/rules");
    GeoDataManager manager(options);
    tst::await(manager.ensureBundled());

    const QString rules = folders.appSupport() + QStringLiteral("/rules");
    // entryList() sorts by name unless told otherwise, so this list has to be in that order.
    QStringList expected {QStringLiteral("geoip-cn-private.dat"), QStringLiteral("geosite.dat"),
        QStringLiteral("gfw.txt"), QStringLiteral("state.json")};
    QCOMPARE(QDir(rules).entryList(QDir::Files), expected);
    QCOMPARE(manager.availableRuleSets(), QStringList());
    // A rule-set file the mirror delivered later is offered.
    QVERIFY(tst::writeFile(rules + QStringLiteral("/geoip-cn.srs"), "srs"));
    // The offered tag is the file name without its ".srs" ending. The file was written here
    // without a record or another ensureBundled(), so the answer comes from the folder as it is at
    // the time of the call.
    QCOMPARE(manager.availableRuleSets(), QStringList {QStringLiteral("geoip-cn")});
}

void TestGeoDataManager::ensureBundledRepairs_data()
{
    // A small code that the test reads by its start and its end: "remote+damage" begins with
    // "remote" and ends with "damage", so both steps apply to it.
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QString>("source");

    const QByteArray asset = assetBytes(QStringLiteral("geosite.dat"));
    QTest::newRow("damaged bundled file") << "damage" << asset << "bundled";
    QTest::newRow("missing file") << "delete" << asset << "bundled";
    QTest::newRow("intact download stays") << "remote" << QByteArray("from the mirror") << "remote";
    QTest::newRow("damaged download") << "remote+damage" << asset << "bundled";
    // The expected bytes serve twice: the test first writes them as the new asset and later looks
    // for them in the rules folder. The installed file still matches its old record here, so only
    // a comparison with the asset can show the change.
    QTest::newRow("shipped asset changed") << "new asset" << QByteArray("new shipped data") << "bundled";
    QTest::newRow("record missing") << "drop record" << asset << "bundled";
    QTest::newRow("unreadable state") << "bad state" << asset << "bundled";
}

void TestGeoDataManager::ensureBundledRepairs()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, expected);
    QFETCH(QString, source);

    Fixture f;
    tst::await(f.manager->ensureBundled());
    const QString name = QStringLiteral("geosite.dat");
    const QString statePath = f.path(QStringLiteral("state.json"));
    Json state = f.state();
    // This step comes before the damage step, so "remote+damage" spoils the downloaded bytes while
    // the record keeps the hash of the intact ones.
    if (setup.startsWith(QStringLiteral("remote"))) {
        const QByteArray remote = "from the mirror";
        QVERIFY(tst::writeFile(f.path(name), remote));
        // The hash has to be that of the bytes just written. Otherwise the download would count as
        // damaged and the shipped asset would replace it.
        state["files"]["geosite.dat"]
            = Json {{"sha256", sha(remote).toStdString()}, {"source", "remote"}, {"version", 7}};
        QVERIFY(tst::writeFile(statePath, json::dumpBytes(state)));
    }
    if (setup.endsWith(QStringLiteral("damage"))) {
        QByteArray bytes = f.file(name);
        // Flips a single bit: the "s" of "shipped" (0x73) becomes "S" (0x53). The length stays the
        // same, so the size alone cannot give the damage away.
        bytes[0] = char(bytes[0] ^ 0x20);
        QVERIFY(tst::writeFile(f.path(name), bytes));
    }
    if (setup == QStringLiteral("delete"))
        QVERIFY(QFile::remove(f.path(name)));
    if (setup == QStringLiteral("new asset"))
        f.setAsset(name, expected);
    if (setup == QStringLiteral("drop record")) {
        // The file itself stays intact. Without an entry nothing vouches for it, and the
        // installation has to write a new "bundled" record.
        state["files"].erase("geosite.dat");
        QVERIFY(tst::writeFile(statePath, json::dumpBytes(state)));
    }
    // Cut off in the middle, so it does not parse at all. The installation then starts from an
    // empty record and builds all entries anew, unlike the record in
    // ensureBundledFailsOnBadRecord(), which parses but has the wrong shape.
    if (setup == QStringLiteral("bad state"))
        QVERIFY(tst::writeFile(statePath, "{\"files\": {"));

    tst::await(f.manager->ensureBundled());

    QCOMPARE(f.file(name), expected);
    QCOMPARE(QString::fromStdString(f.record(name)["source"].get<std::string>()), source);
    QCOMPARE(QString::fromStdString(f.record(name)["sha256"].get<std::string>()), sha(expected));
    // The other files are left as they were.
    const QString other = QStringLiteral("gfw.txt");
    QCOMPARE(f.file(other), assetBytes(other));
    QCOMPARE_JSON(f.record(other), bundled(assetBytes(other)));
}

void TestGeoDataManager::ensureBundledFailsOnBadRecord()
{
    Fixture f;
    tst::await(f.manager->ensureBundled());
    // Valid JSON, but "files" is an array where an object is expected. That is reported as a
    // TypeError and not repaired like text that cannot be parsed.
    const QByteArray broken = "{\"files\":[1,2]}";
    QVERIFY(tst::writeFile(f.path(QStringLiteral("state.json")), broken));
    // Gives the installation something to do. With all files present, finding nothing written
    // would prove little.
    QVERIFY(QFile::remove(f.path(QStringLiteral("gfw.txt"))));

    QVERIFY_THROWS_EXCEPTION(TypeError, tst::await(f.manager->ensureBundled()));
    // Nothing was written over: neither the record nor the files.
    QCOMPARE(f.file(QStringLiteral("state.json")), broken);
    QVERIFY(!QFile::exists(f.path(QStringLiteral("gfw.txt"))));
}

namespace {
void setFileTime(const QString& path, const QDateTime& time)
{
    QFile file(path);
    // A file time can only be set on an open file. ReadWrite keeps the content, whereas WriteOnly
    // alone would truncate it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(time, QFileDevice::FileModificationTime));
}
} // namespace

void TestGeoDataManager::unchangedFolderIsLeftAlone()
{
    Fixture f;
    tst::await(f.manager->ensureBundled());
    // Files an hour old, seen so by a check: their time stamps now tell any change.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
    // state.json is in this listing too and gets the old time, so any rewrite of it would move its
    // time to the present and show up below.
    for (const QString& name : QDir(f.rules()).entryList(QDir::Files))
        setFileTime(f.path(name), old);
    for (const QString& name : GeoDataManager::allFiles())
        setFileTime(f.assets.filePath(name), old);
    // The first pass meets time stamps that differ from those at installation; the second meets
    // the ones already seen. Neither may write the record.
    tst::await(f.manager->ensureBundled());
    tst::await(f.manager->ensureBundled());
    // Nothing to do, so nothing written: not even the record.
    QCOMPARE(QFileInfo(f.path(QStringLiteral("state.json"))).lastModified(), old);

    // A change of the same size is seen by its time stamp.
    const QString name = QStringLiteral("geosite.dat");
    QByteArray bytes = f.file(name);
    bytes[0] = char(bytes[0] ^ 0x20);
    QVERIFY(tst::writeFile(f.path(name), bytes));
    // Writing the file has set its time to now. One second after the old time is still almost an
    // hour ago, so the change has to be noticed because the stamp differs, not because it is
    // recent.
    setFileTime(f.path(name), old.addSecs(1));
    tst::await(f.manager->ensureBundled());
    QCOMPARE(f.file(name), assetBytes(name));
}

void TestGeoDataManager::validUpdateReplacesFiles()
{
    Fixture f;
    // Lets the stored check time be compared exactly with the clock after the update.
    tst::ClockOverride clock;
    const QByteArray geosite = "geosite from the mirror";
    const QByteArray geoip = "geoip from the mirror";
    // A file's version may be text or a number, and the record must keep the type: "2025.06.01-a"
    // here and 3 on the next line. Both are separate from the version of the whole manifest set
    // below.
    f.mirror.publish(QStringLiteral("geosite.dat"), geosite, "2025.06.01-a");
    f.mirror.publish(QStringLiteral("geoip-cn-private.dat"), geoip, 3);
    // Names outside the base list are never taken from the mirror.
    f.mirror.publish(QStringLiteral("geosite-win-update.srs"), "not from here");
    f.mirror.publish(QStringLiteral("other.dat"), "not ours");
    f.mirror.setVersion("2025.06.01");

    // No ensureBundled() comes first: refresh() installs the shipped files itself, which is why
    // gfw.txt is there to compare further down. The argument forces the check, and true means that
    // files were replaced.
    QVERIFY(tst::await(f.manager->refresh(true)));

    QCOMPARE(f.file(QStringLiteral("geosite.dat")), geosite);
    QCOMPARE(f.file(QStringLiteral("geoip-cn-private.dat")), geoip);
    QCOMPARE_JSON(f.record(QStringLiteral("geosite.dat")),
        (Json {{"sha256", sha(geosite).toStdString()}, {"source", "remote"}, {"version", "2025.06.01-a"}}));
    QCOMPARE_JSON(f.record(QStringLiteral("geoip-cn-private.dat"))["version"], Json(3));
    // A base file without an entry, and the files outside the base list, stay as shipped.
    for (const QString& name : {QStringLiteral("gfw.txt"), QStringLiteral("geosite-win-update.srs")}) {
        QCOMPARE(f.file(name), assetBytes(name));
        QCOMPARE_JSON(f.record(name), bundled(assetBytes(name)));
    }
    // Counting requests shows that the name was dropped before the download, not that its content
    // was fetched and thrown away.
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/geosite-win-update.srs")), 0);
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/other.dat")), 0);

    Json state = f.state();
    QCOMPARE_JSON(state["version"], Json("2025.06.01"));
    QCOMPARE_JSON(state["source"], Json("mirror"));
    QCOMPARE_JSON(state["lastCheck"], Json(clock.clock().nowMs()));
    QVERIFY(!state.contains("lastError"));
    QCOMPARE(f.manager->version(), QStringLiteral("2025.06.01"));
    QCOMPARE(f.manager->lastCheck()->toMSecsSinceEpoch(), clock.clock().nowMs());

    // The downloads stay in use through the next installations.
    tst::await(f.manager->ensureBundled());
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), geosite);
}

void TestGeoDataManager::currentFilesAreNotDownloaded()
{
    Fixture f;
    const QByteArray geosite = "geosite from the mirror";
    f.mirror.publish(QStringLiteral("geosite.dat"), geosite);
    // The mirror's entry for gfw.txt matches what is installed: nothing to fetch.
    f.mirror.publish(QStringLiteral("gfw.txt"), assetBytes(QStringLiteral("gfw.txt")));
    QVERIFY(tst::await(f.manager->refresh(true)));
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/gfw.txt")), 0);
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/geosite.dat")), 1);

    f.mirror.clearRequests();
    // False does not have to mean failure: a good check that finds nothing new gives false as
    // well.
    QVERIFY(!tst::await(f.manager->refresh(true)));
    // The exact list, in order: the manifest, its signature and no rule file, since both published
    // entries now match what is installed.
    QCOMPARE(f.mirror.requests(),
        (QStringList {QStringLiteral("/rules/manifest.json"), QStringLiteral("/rules/manifest.json.sig")}));
}

void TestGeoDataManager::failedUpdateLeavesFilesUntouched_data()
{
    using Signature = tst::FakeMirror::Signature;
    using Fault = tst::FakeMirror::FileFault;
    // The mirror's enums travel through the table as int and are cast back in the test.
    QTest::addColumn<int>("signature");
    QTest::addColumn<int>("manifestStatus");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QByteArray>("rawManifest");
    QTest::addColumn<bool>("wrongSize");
    QTest::addColumn<bool>("down");
    // A text ending in ": " is compared as a prefix only, because the rest comes from the system
    // or the parser and can vary. Other texts must match in full.
    QTest::addColumn<QString>("error");

    const QString mismatch = l10n::trf(u"{name} sha256/大小不符", {{"name", "geosite.dat"}});
    const int ok = int(Signature::Valid);
    const int none = int(Fault::None);
    QTest::newRow("signed by another key") << int(Signature::OtherKey) << 200 << none << QByteArray() << false << false
                                           << l10n::tr(u"规则清单签名校验失败");
    QTest::newRow("signature corrupted") << int(Signature::Corrupt) << 200 << none << QByteArray() << false << false
                                         << l10n::tr(u"规则清单签名校验失败");
    QTest::newRow("signature not Base64") << int(Signature::NotBase64) << 200 << none << QByteArray() << false << false
                                          << l10n::tr(u"规则清单签名校验失败");
    // In the message the first number is the status of the manifest and the second that of its
    // signature, so this row gives 200/404 and the next one 503/200.
    QTest::newRow("signature missing") << int(Signature::Missing) << 200 << none << QByteArray() << false << false
                                       << l10n::trf(u"规则清单下载失败（HTTP {a}/{b}）", {{"a", "200"}, {"b", "404"}});
    QTest::newRow("manifest unavailable")
        << ok << 503 << none << QByteArray() << false << false
        << l10n::trf(u"规则清单下载失败（HTTP {a}/{b}）", {{"a", "503"}, {"b", "200"}});
    QTest::newRow("content differs from sha256")
        << ok << 200 << int(Fault::WrongContent) << QByteArray() << false << false << mismatch;
    QTest::newRow("size differs") << ok << 200 << none << QByteArray() << true << false << mismatch;
    QTest::newRow("truncated download") << ok << 200 << int(Fault::Truncated) << QByteArray() << false << false
                                        << "SocketException: ";
    QTest::newRow("file not found") << ok << 200 << int(Fault::NotFound) << QByteArray() << false << false
                                    << l10n::trf(u"{name} 下载失败（HTTP {code}）",
                                           {{"name", "geosite.dat"}, {"code", "404"}});
    // The mirror signs the raw text correctly, so this row and the next get past the signature
    // check and fail at the parser and at the shape of the manifest.
    QTest::newRow("signed, but not JSON")
        << ok << 200 << none << QByteArray("{\"files\": ") << false << false << "FormatException: ";
    QTest::newRow("signed, files not an object") << ok << 200 << none << QByteArray("{\"files\": []}") << false << false
                                                 << "rule manifest has no \"files\" object";
    QTest::newRow("mirror down") << ok << 200 << none << QByteArray() << false << true << "SocketException: ";
}

void TestGeoDataManager::failedUpdateLeavesFilesUntouched()
{
    QFETCH(int, signature);
    QFETCH(int, manifestStatus);
    QFETCH(int, fault);
    QFETCH(QByteArray, rawManifest);
    QFETCH(bool, wrongSize);
    QFETCH(bool, down);
    QFETCH(QString, error);

    tst::LogCapture log;
    Fixture f;
    tst::ClockOverride clock;
    // A first update, so that failures have a mirror version and remote records to keep.
    f.mirror.publish(QStringLiteral("geoip-cn-private.dat"), "geoip v1");
    f.mirror.setVersion("v1");
    QVERIFY(tst::await(f.manager->refresh(true)));
    const auto before = f.snapshot();
    // Makes the time of the second check differ from the first, so the comparison of lastCheck
    // below proves that the failed check was stored. The hour is not over yet, hence the forced
    // refresh.
    clock.advance(5 * minute);

    const QByteArray geosite(4096, 'g');
    f.mirror.publish(QStringLiteral("geosite.dat"), geosite);
    f.mirror.setVersion("v2");
    f.mirror.setSignature(tst::FakeMirror::Signature(signature));
    f.mirror.setManifestStatus(manifestStatus);
    f.mirror.setFileFault(QStringLiteral("geosite.dat"), tst::FakeMirror::FileFault(fault));
    if (!rawManifest.isEmpty())
        f.mirror.setRawManifest(rawManifest);
    if (wrongSize) {
        // The hash is right and only the size is off by one, 4097 for 4096 bytes, so the size has
        // to be compared on its own.
        f.mirror.setEntry(QStringLiteral("geosite.dat"),
            Json {{"sha256", sha(geosite).toStdString()}, {"size", geosite.size() + 1}, {"version", 1}});
    }
    if (down)
        f.mirror.stop();

    QVERIFY(!tst::await(f.manager->refresh(true)));

    // Everything on disk is as it was, but for the check's time and its failure in the record.
    auto after = f.snapshot();
    // Equal names also mean that the failed download left no partial or temporary file.
    QCOMPARE(after.keys(), before.keys());
    for (const QString& name : after.keys()) {
        if (name != QStringLiteral("state.json"))
            QCOMPARE(after[name], before[name]);
    }
    Json expectedState = *json::parse(QByteArrayView(before[QStringLiteral("state.json")]));
    Json state = f.state();
    QCOMPARE_JSON(state["files"], expectedState["files"]);
    // The mirror offered "v2", but the version moves on only when the whole update succeeds.
    QCOMPARE_JSON(state["version"], Json("v1"));
    QCOMPARE_JSON(state["source"], Json("mirror"));
    QCOMPARE_JSON(state["lastCheck"], Json(clock.clock().nowMs()));
    const QString lastError = f.manager->lastError().value_or(QString());
    QVERIFY(!lastError.isEmpty());
    QCOMPARE(QString::fromStdString(state["lastError"].get<std::string>()), lastError);
    // Applies the convention of the table: a prefix for texts ending in ": ", the full text
    // otherwise.
    if (error.endsWith(QStringLiteral(": ")))
        QVERIFY2(lastError.startsWith(error), qPrintable(lastError));
    else if (!error.isEmpty())
        QCOMPARE(lastError, error);
    QVERIFY(log.contains(QStringLiteral("[GeoData] update failed, keeping local copy: ") + lastError));
    QCOMPARE(f.manager->version(), QStringLiteral("v1"));
    QVERIFY(!f.manager->isRefreshing());
}

void TestGeoDataManager::failureAfterAReplacementKeepsIt()
{
    Fixture f;
    const QByteArray geoip = "geoip from the mirror";
    // The test relies on this file being handled before geosite.dat, so that one replacement is
    // finished when the failure comes.
    f.mirror.publish(QStringLiteral("geoip-cn-private.dat"), geoip);
    f.mirror.publish(QStringLiteral("geosite.dat"), "geosite from the mirror");
    f.mirror.setFileFault(QStringLiteral("geosite.dat"), tst::FakeMirror::FileFault::WrongContent);

    QVERIFY(!tst::await(f.manager->refresh(true)));

    // The first file passed its check and stays; the second failed its own and was not written.
    QCOMPARE(f.file(QStringLiteral("geoip-cn-private.dat")), geoip);
    QCOMPARE_JSON(f.record(QStringLiteral("geoip-cn-private.dat"))["source"], Json("remote"));
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), assetBytes(QStringLiteral("geosite.dat")));
    // One file came from the mirror, yet the update as a whole failed, so no manifest version is
    // stored.
    QVERIFY(!f.state().contains("version"));
    QCOMPARE(f.manager->lastError(),
        std::optional<QString>(l10n::trf(u"{name} sha256/大小不符", {{"name", "geosite.dat"}})));

    // The next good update clears the failure.
    f.mirror.setFileFault(QStringLiteral("geosite.dat"), tst::FakeMirror::FileFault::None);
    // Only geosite.dat is fetched with success now; replacing this one file is enough for true.
    QVERIFY(tst::await(f.manager->refresh(true)));
    QVERIFY(!f.manager->lastError());
    QVERIFY(!f.state().contains("lastError"));

    // The failure is kept in the interface language of the moment it happened.
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    // The fault is set before the file is published and still applies, because publishing does not
    // reset it.
    f.mirror.setFileFault(QStringLiteral("gfw.txt"), tst::FakeMirror::FileFault::NotFound);
    f.mirror.publish(QStringLiteral("gfw.txt"), "gfw from the mirror");
    QVERIFY(!tst::await(f.manager->refresh(true)));
    // Switched back before the error is read: a message put together only on reading would follow
    // the language in force by then. It also keeps the setting from reaching the tests that run
    // later.
    tst::await(LocaleController::setCode(QString()));
    QCOMPARE(f.manager->lastError(), std::optional<QString>(QStringLiteral("gfw.txt 下载失败（HTTP 404）")));
}

void TestGeoDataManager::stalledDownloadTimesOut()
{
    Fixture f;
    auto options = f.options();
    // Short enough for the test to wait for the limit in real time.
    options.fileTimeout = 300ms;
    f.manager = std::make_unique<GeoDataManager>(options);
    tst::await(f.manager->ensureBundled());
    f.mirror.publish(QStringLiteral("geosite.dat"), "from the mirror");
    // The request is accepted but gets no answer until release(), so only the time limit can end
    // the download.
    f.mirror.setFileFault(QStringLiteral("geosite.dat"), tst::FakeMirror::FileFault::Hold);

    QVERIFY(!tst::await(f.manager->refresh(true)));
    QVERIFY(f.manager->lastError().value_or(QString()).startsWith(QStringLiteral("TimeoutException: ")));
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), assetBytes(QStringLiteral("geosite.dat")));
    // The answer that comes after the limit changes nothing.
    f.mirror.release(QStringLiteral("geosite.dat"));
    // Keeps the event loop running for a moment so that the late answer can really arrive before
    // the file is compared again.
    tst::spin(50);
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), assetBytes(QStringLiteral("geosite.dat")));
}

void TestGeoDataManager::hourlyCheck()
{
    Fixture f;
    tst::ClockOverride clock;
    f.mirror.publish(QStringLiteral("geosite.dat"), "v1");

    // Not forced: without a stored check time the check is due at once.
    QVERIFY(tst::await(f.manager->refresh()));
    const qint64 checked = clock.clock().nowMs();
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/manifest.json")), 1);

    // Under an hour later the check is skipped without asking the mirror, but the installation ran.
    clock.advance(59 * minute);
    f.mirror.publish(QStringLiteral("geosite.dat"), "v2");
    QVERIFY(QFile::remove(f.path(QStringLiteral("gfw.txt"))));
    // 59 minutes are less than an hour, so the mirror is not asked and the result is false. The
    // removed gfw.txt still comes back, because the installation part runs before the time is
    // looked at.
    QVERIFY(!tst::await(f.manager->refresh()));
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/manifest.json")), 1);
    QCOMPARE_JSON(f.state()["lastCheck"], Json(checked));
    QCOMPARE(f.file(QStringLiteral("gfw.txt")), assetBytes(QStringLiteral("gfw.txt")));

    // A forced check runs at any time.
    QVERIFY(tst::await(f.manager->refresh(true)));
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), QByteArray("v2"));

    // A failed check counts as a check too.
    clock.advance(60 * minute);
    f.mirror.setManifestStatus(500);
    QVERIFY(!tst::await(f.manager->refresh()));
    // Three requests: the first check, the forced one and the one that just failed. The skipped
    // call added none, and the next one must not either.
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/manifest.json")), 3);
    clock.advance(30 * minute);
    QVERIFY(!tst::await(f.manager->refresh()));
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/manifest.json")), 3);

    // An hour after it, the next check runs.
    clock.advance(30 * minute);
    f.mirror.setManifestStatus(200);
    f.mirror.publish(QStringLiteral("geosite.dat"), "v3");
    QVERIFY(tst::await(f.manager->refresh()));
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), QByteArray("v3"));
}

void TestGeoDataManager::checkTimeInTheFutureIsDue()
{
    Fixture f;
    tst::ClockOverride clock;
    f.mirror.publish(QStringLiteral("geosite.dat"), "v1");
    QVERIFY(tst::await(f.manager->refresh()));

    // The clock was set back: a check "from the future" must not hold the checks off.
    clock.advance(-2 * 60 * minute);
    f.mirror.publish(QStringLiteral("geosite.dat"), "v2");
    QVERIFY(tst::await(f.manager->refresh()));
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), QByteArray("v2"));
    // The time in the future is replaced by the present one, so the hourly count works again from
    // here.
    QCOMPARE_JSON(f.state()["lastCheck"], Json(clock.clock().nowMs()));
}

void TestGeoDataManager::secondRefreshWhileOneRuns()
{
    Fixture f;
    f.mirror.publish(QStringLiteral("geosite.dat"), "from the mirror");
    f.mirror.setFileFault(QStringLiteral("geosite.dat"), tst::FakeMirror::FileFault::Hold);

    auto first = f.manager->refresh(true);
    // Runs the event loop until the download has reached the mirror. From then on the first
    // refresh is known to be in its middle, past the installation and the manifest.
    QTRY_COMPARE(f.mirror.held(QStringLiteral("geosite.dat")), 1);
    QVERIFY(f.manager->isRefreshing());
    const QByteArray stateBefore = f.file(QStringLiteral("state.json"));

    // Even a forced refresh gives way to a running one: it returns false at once, asks the mirror
    // for nothing and stores no check time or error.
    QVERIFY(!tst::await(f.manager->refresh(true)));
    QCOMPARE(f.file(QStringLiteral("state.json")), stateBefore);
    QCOMPARE(f.mirror.count(QStringLiteral("/rules/manifest.json")), 1);

    f.mirror.release(QStringLiteral("geosite.dat"));
    // The refused call has not disturbed the first one, which still ends with true and its file in
    // place.
    QVERIFY(tst::await(std::move(first)));
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), QByteArray("from the mirror"));
}

void TestGeoDataManager::installRunsWhileADownloadWaits()
{
    Fixture f;
    const QByteArray remote = "from the mirror";
    f.mirror.publish(QStringLiteral("geosite.dat"), remote);
    f.mirror.setFileFault(QStringLiteral("geosite.dat"), tst::FakeMirror::FileFault::Hold);

    auto check = f.manager->refresh(true);
    // The refresh has done its own installation by now, so the damage written next can only be
    // repaired by the separate ensureBundled().
    QTRY_COMPARE(f.mirror.held(QStringLiteral("geosite.dat")), 1);

    // A connect's installation does not wait for the mirror: it repairs a damaged file meanwhile.
    QVERIFY(tst::writeFile(f.path(QStringLiteral("geosite.dat")), "damaged"));
    tst::await(f.manager->ensureBundled());
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), assetBytes(QStringLiteral("geosite.dat")));

    f.mirror.release(QStringLiteral("geosite.dat"));
    QVERIFY(tst::await(std::move(check)));
    // The download replaces the repaired file although that one changed while the download was
    // waiting.
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), remote);
    QCOMPARE_JSON(f.record(QStringLiteral("geosite.dat"))["source"], Json("remote"));

    // The download and its record were written together, so the next installation keeps it.
    tst::await(f.manager->ensureBundled());
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), remote);
}

void TestGeoDataManager::installAndCheckTakeTurns()
{
    Fixture f;
    const QByteArray remote = "from the mirror";
    f.mirror.publish(QStringLiteral("geosite.dat"), remote);

    // Started together (as start-up, a connect and the hourly check do), they write in turns and
    // every file ends with a record that matches it.
    auto install = f.manager->ensureBundled();
    auto check = f.manager->refresh(true);
    auto again = f.manager->ensureBundled();
    tst::await(std::move(install));
    QVERIFY(tst::await(std::move(check)));
    tst::await(std::move(again));

    for (const QString& name : GeoDataManager::allFiles()) {
        const QByteArray bytes = f.file(name);
        QCOMPARE(QString::fromStdString(f.record(name)["sha256"].get<std::string>()), sha(bytes));
    }
    // Neither installation may put the shipped file back over the download, whichever of them runs
    // last.
    QCOMPARE(f.file(QStringLiteral("geosite.dat")), remote);
    const QStringList left = QDir(f.rules()).entryList(QDir::Files);
    // The 14 rule files and state.json; one forgotten temporary file would make it 16.
    QCOMPARE(left.size(), 15);
}

void TestGeoDataManager::autoUpdateTimerIsMadeOnce()
{
    Fixture f;
    f.mirror.publish(QStringLiteral("geosite.dat"), "from the mirror");
    QVERIFY(!f.manager->hasUpdateTimer());

    f.manager->startAutoUpdate();
    QVERIFY(f.manager->hasUpdateTimer());
    // The timer is found as a child of the manager, which therefore owns and deletes it.
    const QTimer* timer = f.manager->findChild<QTimer*>();
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 3600 * 1000);
    QVERIFY(timer->isActive());
    // The first check runs at once, without waiting for the timer.
    QTRY_COMPARE(f.file(QStringLiteral("geosite.dat")), QByteArray("from the mirror"));
    // The file can be in place before the refresh has ended, so the test also waits for its end
    // before it starts the automatic update again.
    QTRY_VERIFY(!f.manager->isRefreshing());

    f.manager->startAutoUpdate();
    QCOMPARE(f.manager->findChildren<QTimer*>().size(), 1);
    // Lets a check begun by the second call finish before the fixture is taken down.
    QTRY_VERIFY(!f.manager->isRefreshing());
}

void TestGeoDataManager::verifySignature_data()
{
    QTest::addColumn<QByteArray>("checked");
    QTest::addColumn<QString>("signature");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("valid");

    // These exact bytes are what gets signed; the rows below change one of the three inputs at a
    // time.
    const QByteArray manifest = "{\"version\":\"1\",\"files\":{}}";
    const QString key = tst::FakeMirror::publicKey();
    const QString sig = tst::FakeMirror::sign(manifest);
    QTest::newRow("valid") << manifest << sig << key << true;
    QTest::newRow("white space around the signature") << manifest << " \r\n" + sig + "\n\n" << key << true;
    // The bytes as received, not an equal re-encoding of them.
    QTest::newRow("bytes changed") << manifest + '\n' << sig << key << false;
    QTest::newRow("key of someone else") << manifest << sig << "KDZcHpyRYjVa4WHfxthHpqvFUR2BoMDQfzszWoiLsss=" << false;
    // 40 Base64 characters give 30 bytes. The text decodes without error but is too short, so the
    // length needs a check of its own; the row with the short key does the same for the key.
    QTest::newRow("signature cut short") << manifest << sig.left(40) << key << false;
    // "*" is not in the Base64 alphabet and takes the place of the first character, so the length
    // stays right and only strict decoding can refuse it. "!" does the same in the key below.
    QTest::newRow("signature with a bad character") << manifest << "*" + sig.mid(1) << key << false;
    QTest::newRow("empty signature") << manifest << "" << key << false;
    QTest::newRow("key too short") << manifest << sig << key.left(40) << false;
    QTest::newRow("key not Base64") << manifest << sig << "!" + key.mid(1) << false;
    QTest::newRow("no key") << manifest << sig << "" << false;
    // Two characters are exchanged for two, so the length of the QString is unchanged, while each
    // of the new ones takes three bytes in UTF-8.
    QTest::newRow("non-ASCII signature") << manifest << "签名" + sig.mid(2) << key << false;
}

void TestGeoDataManager::verifySignature()
{
    QFETCH(QByteArray, checked);
    QFETCH(QString, signature);
    QFETCH(QString, key);
    QFETCH(bool, valid);
    // Static, so no manager is needed. Malformed input must give a plain false; an exception would
    // fail the row.
    QCOMPARE(GeoDataManager::verifySignature(checked, signature, key), valid);
}

// Supplies main() with the application object whose event loop the timers and awaited calls need.
// The include after it is required because a class with Q_OBJECT is defined in this source file
// and not in a header.
QTEST_MAIN(TestGeoDataManager)
#include "tst_geo_data_manager.moc"
