#include "platform/memory_release.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mman.h>

// Real mappings of font files, made as the font engine makes them (whole file, private): the
// release drops the resident pages of a read-only one, which read back as they were, and never
// touches a mapping that was written to.
class TestMemoryRelease : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void readOnlyFontPagesGoAndReadBackUnchanged_data();
    void readOnlyFontPagesGoAndReadBackUnchanged();
    void writtenMappingKeepsItsBytes();

private:
    // A file of pages * 4 kB of a pattern that differs from page to page, mapped whole.
    char* mapFile(const QString& name, int prot);
    // The mapping's resident size in kB, as /proc/self/smaps gives it; -1 when it is not found.
    static long long residentKb(const void* start);
    static char expected(qsizetype i) { return char((i * 7 + i / 4096) & 0xff); }

    static constexpr qsizetype size = 64 * 4096;
    QTemporaryDir dir_;
    QList<char*> maps_;
};

void TestMemoryRelease::init()
{
    QVERIFY(dir_.isValid());
}

void TestMemoryRelease::cleanup()
{
    for (char* m : maps_)
        munmap(m, size);
    maps_.clear();
}

char* TestMemoryRelease::mapFile(const QString& name, int prot)
{
    QFile f(dir_.filePath(name));
    if (!f.open(QIODevice::WriteOnly))
        return nullptr;
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = expected(i);
    f.write(bytes);
    f.close();
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    void* m = mmap(nullptr, size, prot, MAP_PRIVATE, f.handle(), 0);
    if (m == MAP_FAILED)
        return nullptr;
    maps_.append(static_cast<char*>(m));
    return static_cast<char*>(m);
}

long long TestMemoryRelease::residentKb(const void* start)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray wanted = QByteArray::number(quintptr(start), 16) + '-';
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (!line.isEmpty() && !line.contains(':'))
            inside = false;
        if (line.startsWith(wanted))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void TestMemoryRelease::readOnlyFontPagesGoAndReadBackUnchanged_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("collection") << QStringLiteral("NotoSansCJK-Regular.ttc");
    QTest::newRow("TrueType, upper-case suffix") << QStringLiteral("DMSans-400.TTF");
    QTest::newRow("OpenType, blank in the name") << QStringLiteral("Space Grotesk.otf");
}

void TestMemoryRelease::readOnlyFontPagesGoAndReadBackUnchanged()
{
    QFETCH(QString, name);
    const char* m = mapFile(name, PROT_READ);
    QVERIFY(m);
    long long sum = 0;
    for (qsizetype i = 0; i < size; i += 4096)
        sum += m[i];
    QVERIFY(sum != 0);
    QCOMPARE(residentKb(m), size / 1024);

    platform::releaseUnusedMemory();
    QCOMPARE(residentKb(m), 0);
    for (qsizetype i = 0; i < size; ++i)
        if (m[i] != expected(i))
            QFAIL(qPrintable(QStringLiteral("byte %1 reads back changed").arg(i)));
}

void TestMemoryRelease::writtenMappingKeepsItsBytes()
{
    char* m = mapFile(QStringLiteral("patched.ttf"), PROT_READ | PROT_WRITE);
    QVERIFY(m);
    for (qsizetype i = 0; i < size; i += 4096)
        m[i] = char(0x5a);

    platform::releaseUnusedMemory();
    QCOMPARE(residentKb(m), size / 1024);
    for (qsizetype i = 0; i < size; ++i)
        QCOMPARE(m[i], i % 4096 == 0 ? char(0x5a) : expected(i));
}

QTEST_GUILESS_MAIN(TestMemoryRelease)
#include "tst_memory_release.moc"
