#include "app_loader.h"
#include "platform/host_process.h"

#include <QTemporaryDir>
#include <QTest>

#include <vector>

class TestAppLoader : public QObject {
    Q_OBJECT

private slots:
    void loadsOnlyFromTheDataFolder_data();
    void loadsOnlyFromTheDataFolder();
    void theProgramsAppLibraryRefusesAForeignHost();
    void entryArguments_data();
    void entryArguments();
};

void TestAppLoader::loadsOnlyFromTheDataFolder_data()
{
    QTest::addColumn<QString>("dataFolder");
    QTest::addColumn<bool>("hasEntry");
    QTest::addColumn<QString>("error");

    const QString stubs = QStringLiteral(QUORVI_HOST_STUBS_DIR);
    QTest::newRow("app library") << stubs + "/stub_app/data" << true << "";
    QTest::newRow("no entry") << stubs + "/stub_no_entry/data" << false
                              << "the app library has no entry quorvi_app_main: ";
    QTest::newRow("no library") << stubs + "/missing/data" << false << "cannot load the app library: ";
}

void TestAppLoader::loadsOnlyFromTheDataFolder()
{
    QFETCH(QString, dataFolder);
    QFETCH(bool, hasEntry);
    QFETCH(QString, error);
    const AppLibrary app = loadAppLibrary(dataFolder);
    QCOMPARE(app.entry != nullptr, hasEntry);
    if (hasEntry)
        QVERIFY(app.error.isEmpty());
    else
        QVERIFY2(app.error.startsWith(error), qPrintable(app.error));
    QVERIFY(!app.error.contains('\n'));
}

void TestAppLoader::theProgramsAppLibraryRefusesAForeignHost()
{
    const AppLibrary app = loadAppLibrary(QStringLiteral(QUORVI_BUILD_DATA_DIR));
    QVERIFY2(app.entry, qPrintable(app.error));
    QCOMPARE(app.entry(nullptr), 1);
    QuorviHostApi older {};
    older.abiVersion = quorviHostAbiVersion - 1;
    QCOMPARE(app.entry(&older), 1);
    QuorviHostApi incomplete {};
    incomplete.abiVersion = quorviHostAbiVersion;
    QCOMPARE(app.entry(&incomplete), 1);
}

void TestAppLoader::entryArguments_data()
{
    QTest::addColumn<QList<QByteArray>>("argv");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("program path alone") << QList<QByteArray> {"/opt/QuorviCloud"} << QStringList {};
    QTest::newRow("a, then b c as one") << QList<QByteArray> {"/opt/QuorviCloud", "a", "b c"}
                                        << QStringList {"a", "b c"};
    QTest::newRow("UTF-8 kept") << QList<QByteArray> {"QuorviCloud", "曜禾"} << QStringList {"曜禾"};
    QTest::newRow("not UTF-8 becomes empty, order kept")
        << QList<QByteArray> {"QuorviCloud", "x", QByteArray("\xff\xfe"), QByteArray("\xed\xa0\x80"), "y"}
        << QStringList {"x", "", "", "y"};
    QTest::newRow("empty argument") << QList<QByteArray> {"QuorviCloud", ""} << QStringList {""};
}

void TestAppLoader::entryArguments()
{
    QFETCH(QList<QByteArray>, argv);
    QFETCH(QStringList, expected);
    std::vector<char*> pointers;
    for (QByteArray& a : argv)
        pointers.push_back(a.data());
    const std::vector<std::string> got = platform::entryArguments(int(pointers.size()), pointers.data());
    QStringList texts;
    for (const std::string& s : got)
        texts << QString::fromStdString(s);
    QCOMPARE(texts, expected);
}

QTEST_MAIN(TestAppLoader)
#include "tst_app_loader.moc"
