/*
 * Each case saves or copies real files in a temporary folder or on a full disk, then checks the
 * content, the mode bits and the folder listing. A save has to be whole or leave the old file as
 * it was, with no helper file left beside it. The rows from the _data functions hold the old state
 * and the expected outcome, and the test functions set up that state before they call AtomicFile
 * or Folders. Modes are set with chmod and checked under a fixed umask, so the results don't
 * depend on the shell that starts the test.
 */
#include "core/errors.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "support/full_disk.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// The file's mode bits as the system keeps them.
int modeOf(const QString& path)
{
    struct stat info { };
    // lstat doesn't follow links, so a link would give its own mode and not its target's. The mask
    // drops the file type bits: a plain file with 0100600 gives 0600. A missing path gives -1,
    // which no expected mode equals.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QStringList entries(const QString& folder)
{
    // Hidden and System are needed to see dot files and broken links, which a failed save could
    // leave behind. The default order is by name, so callers can compare with a fixed list.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    names.removeAll(QStringLiteral(".filler"));
    return names;
}

// Runs with the usual umask, so that what the code sets is what the test sees.
struct Umask {
    // umask returns the previous mask, which the destructor puts back even when a failed check
    // leaves the test early. Under 022 a file created with 0666 ends as 0644, so a 0600 result has
    // to come from the tested code.
    mode_t saved = ::umask(022);
    ~Umask() { ::umask(saved); }
};

const QFileDevice::Permissions ownerProgram = AtomicFile::ownerOnly | QFileDevice::ExeOwner;

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT

private slots:
    void savesWholeWithTheGivenMode_data();
    void savesWholeWithTheGivenMode();
    void failureKeepsTheOldFile_data();
    void failureKeepsTheOldFile();
    void writtenInPiecesUntilAFailure();
    void copies_data();
    void copies();
    void foldersAreMadeForTheOwner();
    void earlierFilesAreRestrictedToTheOwner();
};

void TestAtomicFile::savesWholeWithTheGivenMode_data()
{
    QTest::addColumn<QByteArray>("old"); // null: no file yet
    QTest::addColumn<int>("oldMode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QFileDevice::Permissions>("mode");
    QTest::addColumn<int>("expectedMode");

    const QByteArray large(300 * 1024, 'l'); // past the 16 KiB buffer: written directly
    QTest::newRow("new file") << QByteArray() << 0 << QByteArray("{\"a\":1}") << AtomicFile::ownerOnly << 0600;
    // 5000 old bytes against 5 new ones: writing over the old file without cutting it would leave
    // 4995 bytes of tail.
    QTest::newRow("longer old file, readable to all")
        << QByteArray(5000, 'o') << 0644 << QByteArray("short") << AtomicFile::ownerOnly << 0600;
    // QByteArray("") is empty but not null. The distinction matters in the old column, where null
    // means that no file is made.
    QTest::newRow("empty content (a flag)")
        << QByteArray("x") << 0600 << QByteArray("") << AtomicFile::ownerOnly << 0600;
    QTest::newRow("large content") << QByteArray("old") << 0600 << large << AtomicFile::ownerOnly << 0600;
    QTest::newRow("a program keeps its owner's execute right")
        << QByteArray("#!/bin/sh\n") << 0755 << QByteArray("#!/bin/sh\nexit 0\n") << ownerProgram << 0700;
}

void TestAtomicFile::savesWholeWithTheGivenMode()
{
    QFETCH(QByteArray, old);
    QFETCH(int, oldMode);
    QFETCH(QByteArray, bytes);
    QFETCH(QFileDevice::Permissions, mode);
    QFETCH(int, expectedMode);
    const Umask umask;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.json"));
    if (!old.isNull()) {
        QVERIFY(tst::writeFile(path, old));
        // chmod isn't subject to the umask, so the old file has exactly the row's mode.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(oldMode)), 0);
    }

    QVERIFY(AtomicFile::save(path, bytes, mode));
    QCOMPARE(tst::readFile(path), bytes);
    QCOMPARE(modeOf(path), expectedMode);
    // The target has to be the only entry; a temporary file left by the save would show here.
    QCOMPARE(entries(dir.path()), QStringList({"file.json"}));
}

void TestAtomicFile::failureKeepsTheOldFile_data()
{
    QTest::addColumn<QString>("where"); // full disk, no folder, folder in the way
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<QString>("reason"); // empty: the full disk's

    QTest::newRow("full disk, small content (fails at the flush)") << "full" << qsizetype(300) << "";
    QTest::newRow("full disk, large content (fails in the write)") << "full" << qsizetype(200 * 1024) << "";
    QTest::newRow("full disk, a single byte") << "full" << qsizetype(1) << "";
    QTest::newRow("folder missing") << "no folder" << qsizetype(10) << "No such file or directory";
    QTest::newRow("a folder where the file goes") << "folder in the way" << qsizetype(10) << "";
}

void TestAtomicFile::failureKeepsTheOldFile()
{
    QFETCH(QString, where);
    QFETCH(qsizetype, size);
    QFETCH(QString, reason);
    tst::FullDisk disk;
    if (!disk.failure().isEmpty())
        QSKIP(qPrintable(disk.failure()));
    QString path = disk.path() + QStringLiteral("/prefs.json");
    const QByteArray old = R"({"kept":"whole"})";
    QVERIFY(tst::writeFile(path, old));
    if (where == u"full") {
        QVERIFY(disk.fill());
        // The full disk's message is known only at run time, so the row leaves it empty and it is
        // filled in here.
        reason = disk.expectedReason();
    } else if (where == u"no folder") {
        path = disk.path() + QStringLiteral("/missing/prefs.json");
    } else {
        // The path itself becomes a folder, which a file can't replace. No reason is set for this
        // row, so only the end of the message is checked.
        path = disk.path() + QStringLiteral("/folder");
        QVERIFY(QDir().mkdir(path));
    }
    // Taken after the setup, so that the list includes the folder made just above.
    const QStringList before = entries(disk.path());

    tst::LogCapture log;
    AtomicFile file(path, AtomicFile::ownerOnly);
    // A failed write skips the commit. Either step may be the one that fails, and the checks below
    // hold for both.
    const bool saved = file.write(QByteArray(size, 'n')) && file.commit();
    QVERIFY(!saved);
    QVERIFY2(file.failure().endsWith(QStringLiteral(" on writing ") + QDir::toNativeSeparators(path)),
        qPrintable(file.failure()));
    if (!reason.isEmpty())
        QVERIFY2(file.failure().startsWith(reason), qPrintable(file.failure()));
    // Exactly one log line per failed save. This has to be compared before saveOrThrow runs, as
    // that is a second failing save.
    QCOMPARE(log.lines(), QStringList({QStringLiteral("[Save] ") + file.failure()}));
    QCOMPARE(tst::readFile(disk.path() + QStringLiteral("/prefs.json")), old);
    // The AtomicFile is still in scope, so its leftovers have to be gone on failure, not just
    // after its destructor.
    QCOMPARE(entries(disk.path()), before);

    // The throwing form fails with the same text.
    try {
        AtomicFile::saveOrThrow(path, QByteArray(size, 'n'), AtomicFile::ownerOnly);
        QFAIL("no failure");
    } catch (const PlainException& e) {
        QCOMPARE(e.message(), file.failure());
    }
    QCOMPARE(tst::readFile(disk.path() + QStringLiteral("/prefs.json")), old);
}

// Copies write piece by piece: the first failed piece ends the save, and a commit after it
// changes nothing.
void TestAtomicFile::writtenInPiecesUntilAFailure()
{
    tst::FullDisk disk;
    if (!disk.failure().isEmpty())
        QSKIP(qPrintable(disk.failure()));
    const QString path = disk.path() + QStringLiteral("/copy.bin");
    QVERIFY(tst::writeFile(path, "old"));
    {
        // The inner scope destroys the AtomicFile before the target and the folder are checked.
        AtomicFile file(path, AtomicFile::ownerOnly);
        QVERIFY(file.write(QByteArray(1000, 'a')));
        QVERIFY(disk.fill());
        bool written = true;
        // The first pieces may still find room, so the loop goes on until one is refused. Its
        // limit is 40 * 64 KiB = 2560 KiB, which keeps a disk that never fills from looping
        // forever.
        for (int i = 0; i < 40 && written; ++i)
            written = file.write(QByteArray(64 * 1024, 'b'));
        QVERIFY(!written);
        // Disk space alone needn't refuse four bytes, as they could wait in a buffer; the earlier
        // failure has to be remembered.
        QVERIFY(!file.write("more"));
        QVERIFY(!file.commit());
        QVERIFY(file.failure().startsWith(disk.expectedReason()));
    }
    QCOMPARE(tst::readFile(path), QByteArray("old"));
    QCOMPARE(entries(disk.path()), QStringList({"copy.bin"}));
    disk.drain();
    // With room again the same file saves.
    QVERIFY(AtomicFile::save(path, "new", AtomicFile::ownerOnly));
    QCOMPARE(tst::readFile(path), QByteArray("new"));
}

void TestAtomicFile::copies_data()
{
    QTest::addColumn<QByteArray>("source"); // null: no source file
    QTest::addColumn<int>("sourceMode");
    QTest::addColumn<int>("expectedMode"); // -1: the copy fails, the old target stays

    QTest::newRow("data file readable to all") << QByteArray("{\"a\":1}") << 0644 << 0600;
    QTest::newRow("program") << QByteArray(100 * 1024, 'p') << 0755 << 0700;
    // 0444 becomes 0600: the copy gains the owner's write right and loses the read rights of the
    // others. Only the execute right carries over from the source, as in the row above, where 0755
    // becomes 0700.
    QTest::newRow("read-only source") << QByteArray("r") << 0444 << 0600;
    QTest::newRow("empty source") << QByteArray("") << 0644 << 0600;
    QTest::newRow("no source") << QByteArray() << 0 << -1;
}

void TestAtomicFile::copies()
{
    QFETCH(QByteArray, source);
    QFETCH(int, sourceMode);
    QFETCH(int, expectedMode);
    const Umask umask;
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral("from"));
    const QString to = dir.filePath(QStringLiteral("to"));
    // The target exists in every row, so a successful copy has to replace it and a failed one has
    // to keep "old".
    QVERIFY(tst::writeFile(to, "old"));
    if (!source.isNull()) {
        QVERIFY(tst::writeFile(from, source));
        QCOMPARE(::chmod(QFile::encodeName(from).constData(), mode_t(sourceMode)), 0);
    }

    tst::LogCapture log;
    QCOMPARE(AtomicFile::copy(from, to), expectedMode >= 0);
    if (expectedMode < 0) {
        QCOMPARE(tst::readFile(to), QByteArray("old"));
        QVERIFY(log.contains(QStringLiteral(" on reading ") + QDir::toNativeSeparators(from)));
        QVERIFY_THROWS_EXCEPTION(PlainException, AtomicFile::copyOrThrow(from, to));
    } else {
        QCOMPARE(tst::readFile(to), source);
        QCOMPARE(modeOf(to), expectedMode);
        QVERIFY(log.lines().isEmpty());
    }
    QCOMPARE(entries(dir.path()), source.isNull() ? QStringList({"to"}) : QStringList({"from", "to"}));
}

void TestAtomicFile::foldersAreMadeForTheOwner()
{
    const Umask umask;
    QTemporaryDir dir;
    // QTemporaryDir makes its folder 0700. Widening it to 0755 lets the later check tell an
    // untouched folder from a restricted one.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    const QString deep = dir.path() + QStringLiteral("/company/product/bin");
    QVERIFY(Folders::ensure(deep));
    for (const QString& folder :
        {dir.path() + QStringLiteral("/company"), dir.path() + QStringLiteral("/company/product"), deep})
        QCOMPARE(modeOf(folder), 0700);
    // A folder that is there is left as it is.
    QCOMPARE(modeOf(dir.path()), 0755);
    // An existing folder counts as success, while an empty path is refused.
    QVERIFY(Folders::ensure(deep));
    QVERIFY(!Folders::ensure(QString()));

    QFile log(deep + QStringLiteral("/velor.log"));
    QVERIFY(Folders::openForAppend(log));
    log.write("line\n");
    log.close();
    QCOMPARE(modeOf(log.fileName()), 0600);
    // The second open has to keep the first line, which the final content check shows. The file is
    // closed before it, as QFile refuses to open twice.
    QVERIFY(Folders::openForAppend(log));
    log.write("next\n");
    log.close();
    QCOMPARE(tst::readFile(log.fileName()), QByteArray("line\nnext\n"));
}

void TestAtomicFile::earlierFilesAreRestrictedToTheOwner()
{
    const Umask umask;
    QTemporaryDir dir;
    QTemporaryDir outside;
    const QString root = dir.path() + QStringLiteral("/support");
    // An empty rel stands for the root itself. Folders have to be made before the files in them. A
    // failed check leaves just this lambda, though QTest still records the failure.
    const auto make = [&](const QString& rel, int mode, bool folder) {
        const QString path = root + rel;
        if (folder)
            QVERIFY(QDir().mkpath(path));
        else
            QVERIFY(tst::writeFile(path, "x"));
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    };
    make({}, 0755, true);
    make("/rules", 0755, true);
    make("/bin", 0775, true);
    make("/preferences.json", 0644, false);
    make("/rules/geosite.dat", 0664, false);
    make("/bin/xray", 0755, false);
    make("/.hidden", 0640, false);
    make("/already.json", 0600, false);
    // A link leads out of the folder: neither it nor its target changes.
    const QString target = outside.filePath(QStringLiteral("system-file"));
    QVERIFY(tst::writeFile(target, "x"));
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    QVERIFY(QFile::link(target, root + QStringLiteral("/link")));
    // If the walk followed this link, it would reach system-file and turn its 0644 into 0600.
    QVERIFY(QFile::link(outside.path(), root + QStringLiteral("/folder-link")));
    const int outsideMode = modeOf(outside.path());

    // The root, two folders and four files change, which makes 7. already.json is 0600 from the
    // start and isn't counted, nor are the two links.
    QCOMPARE(Folders::restrictToOwner(root), 7);
    const QList<std::pair<QString, int>> expected {{{}, 0700}, {"/rules", 0700}, {"/bin", 0700},
        {"/preferences.json", 0600}, {"/rules/geosite.dat", 0600}, {"/bin/xray", 0700}, {"/.hidden", 0600},
        {"/already.json", 0600}};
    for (const auto& [rel, mode] : expected)
        QCOMPARE(modeOf(root + rel), mode);
    QCOMPARE(modeOf(target), 0644);
    QCOMPARE(modeOf(outside.path()), outsideMode);
    // Once done, nothing more to change.
    QCOMPARE(Folders::restrictToOwner(root), 0);
}

QTEST_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"
