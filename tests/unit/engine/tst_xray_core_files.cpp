/*
 * Checks where the desktop core is looked for, when its files are copied, and what happens when a
 * copy fails. Each test builds a ProgramTree, puts small files where a core or rule file may lie,
 * calls ensureDesktopAssets, and compares file contents, log lines or the path from
 * getDesktopXrayPath. XrayCoreFiles takes no folder argument, so the tree and the tested code meet
 * through the program location that ProgramTree sets. That setting has to come first, which is why
 * the tree is the first object in each test.
 */
#include "core/errors.h"
#include "engine/xray_core_files.h"
#include "platform/os_name.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTest>

namespace {
// A program folder of its own for one test, beside the temporary per-user folders.
class ProgramTree {
public:
    ProgramTree()
        : root_(folders_.root() + QStringLiteral("/program"))
    {
        QDir().mkpath(root_);
        // The lookups start from this location, so a test sees its own files and not those of an
        // installed program.
        folders_.locations().program = root_;
    }

    QString path(const QString& relative) const { return root_ + u'/' + relative; }
    QString support(const QString& relative) const { return folders_.appSupport() + u'/' + relative; }
    void put(const QString& relative, const QByteArray& bytes = "x") const
    {
        // QVERIFY marks the test as failed but returns from put only, so the calling test runs on
        // after a failed write.
        QVERIFY(tst::writeFile(path(relative), bytes));
    }
    QString osAssets() const { return QStringLiteral("data/assets/bin/") + QString::fromLatin1(platform::osName()); }
    const tst::TempFolders& folders() const { return folders_; }

private:
    // Must stay above root_: members are initialised in this order, and root_ is built from
    // folders_.root().
    tst::TempFolders folders_;
    QString root_;
};

const QString core = XrayCoreFiles::coreFileName();
} // namespace

class TestXrayCoreFiles : public QObject {
    Q_OBJECT

private slots:
    void installedCoreIsUsedAsItIs()
    {
        ProgramTree tree;
        tree.put(QStringLiteral("bin/") + core);
        // A second core lies in the asset folder, so the missing copy below shows that bin wins,
        // not that there was nothing to copy.
        tree.put(tree.osAssets() + u'/' + core);
        tst::LogCapture log;
        XrayCoreFiles::ensureDesktopAssets();
        QVERIFY(log.contains(QStringLiteral("[V2rayService] Using installed binaries from: ")
            + QDir::toNativeSeparators(tree.path(QStringLiteral("bin")))));
        QVERIFY(!QFile::exists(tree.support(QStringLiteral("bin/")) + core));
        const auto found = XrayCoreFiles::getDesktopXrayPath();
        QCOMPARE(found.path, tree.path(QStringLiteral("bin/")) + core);
        QCOMPARE(found.folder, tree.path(QStringLiteral("bin")));
    }

    void bundledCoreIsUsedAsItIs()
    {
        ProgramTree tree;
        tree.put(QStringLiteral("data/xray-bin/") + core);
        tst::LogCapture log;
        XrayCoreFiles::ensureDesktopAssets();
        QVERIFY(log.contains(QStringLiteral("Using bundled binaries from: ")));
        QCOMPARE(XrayCoreFiles::getDesktopXrayPath().folder, tree.path(QStringLiteral("data/xray-bin")));
    }

    void noCoreAnywhere()
    {
        ProgramTree tree;
        tst::LogCapture log;
        XrayCoreFiles::ensureDesktopAssets();
        QVERIFY(log.contains(QStringLiteral("[V2rayService] No Windows xray.exe source found; skipping copy")));
        // Drops the lines of ensureDesktopAssets, so the count of three belongs to
        // getDesktopXrayPath alone.
        log.clear();
        const auto found = XrayCoreFiles::getDesktopXrayPath();
        QVERIFY(!found.path && !found.folder);
        QCOMPARE(log.lines().size(), 3);
        QVERIFY(log.lines()[0].startsWith(QStringLiteral("[V2rayService] Checking installed Xray at: ")));
        QVERIFY(log.lines()[1].startsWith(QStringLiteral("[V2rayService] Checking bundled Xray at: ")));
        QVERIFY(log.lines()[2].startsWith(QStringLiteral("[V2rayService] Checking AppSupport Xray at: ")));
    }

    // The core and Wintun are copied afresh each time; the rule files only when missing.
    void copiesFromTheAssetBundle()
    {
        ProgramTree tree;
        tree.put(tree.osAssets() + u'/' + core, "core-1");
        tree.put(tree.osAssets() + QStringLiteral("/wintun.dll"), "wintun");
        tree.put(tree.osAssets() + QStringLiteral("/geoip.dat"), "geoip-new");
        tree.put(tree.osAssets() + QStringLiteral("/geosite.dat"), "geosite-new");
        // Only geoip.dat exists beforehand, so it must keep geoip-old while the missing
        // geosite.dat is filled with geosite-new.
        QVERIFY(tst::writeFile(tree.support(QStringLiteral("bin/geoip.dat")), "geoip-old"));

        XrayCoreFiles::ensureDesktopAssets();
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/")) + core), QByteArray("core-1"));
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/wintun.dll"))), QByteArray("wintun"));
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/geoip.dat"))), QByteArray("geoip-old"));
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/geosite.dat"))), QByteArray("geosite-new"));

        // New bytes under the same name: if an existing target stopped the copy, core-1 would
        // still be there.
        tree.put(tree.osAssets() + u'/' + core, "core-2");
        XrayCoreFiles::ensureDesktopAssets();
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/")) + core), QByteArray("core-2"));
        QCOMPARE(XrayCoreFiles::getDesktopXrayPath().folder, tree.support(QStringLiteral("bin")));
    }

    // Rule files come from data/xray-bin when the source folder has no geoip.dat.
    void ruleFilesFromTheBundledFolder()
    {
        ProgramTree tree;
        tree.put(QStringLiteral("assets/bin/") + QString::fromLatin1(platform::osName()) + u'/' + core, "core");
        // The rule files lie there without a core, so data/xray-bin does not count as a bundled
        // core and the copy still takes place.
        tree.put(QStringLiteral("data/xray-bin/geoip.dat"), "geoip-bundled");
        tree.put(QStringLiteral("data/xray-bin/geosite.dat"), "geosite-bundled");
        XrayCoreFiles::ensureDesktopAssets();
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/")) + core), QByteArray("core"));
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/geoip.dat"))), QByteArray("geoip-bundled"));
        QCOMPARE(tst::readFile(tree.support(QStringLiteral("bin/geosite.dat"))), QByteArray("geosite-bundled"));
    }

    // Whoever starts the program chooses its current folder: no core is taken from there.
    void currentFolderIsNoSource()
    {
        ProgramTree tree;
        const QString cwd = tree.folders().root() + QStringLiteral("/cwd");
        QVERIFY(tst::writeFile(
            cwd + QStringLiteral("/assets/bin/") + QString::fromLatin1(platform::osName()) + u'/' + core, "planted"));
        const QString before = QDir::currentPath();
        QDir::setCurrent(cwd);
        tst::LogCapture log;
        XrayCoreFiles::ensureDesktopAssets();
        // Set back before the checks, since a failing QVERIFY leaves the function at once and
        // would keep later tests in this folder.
        QDir::setCurrent(before);
        QVERIFY(log.contains(QStringLiteral("No Windows xray.exe source found")));
        QVERIFY(!QFile::exists(tree.support(QStringLiteral("bin/")) + core));
    }

    void failedCopyIsThrown()
    {
        ProgramTree tree;
        tree.put(tree.osAssets() + u'/' + core, "core");
        // Makes a folder with a child under the core's own file name, so the target can be neither
        // opened for writing nor removed as a file.
        QVERIFY(QDir().mkpath(tree.support(QStringLiteral("bin/")) + core + QStringLiteral("/in-the-way")));
        QVERIFY_THROWS_EXCEPTION(PlainException, XrayCoreFiles::ensureDesktopAssets());
    }
};

QTEST_GUILESS_MAIN(TestXrayCoreFiles)
#include "tst_xray_core_files.moc"
