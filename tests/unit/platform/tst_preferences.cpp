#include "platform/preferences.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestPreferences : public QObject {
    Q_OBJECT

private slots:
    void valuesSurviveReopening_data();
    void valuesSurviveReopening();
    void typedReadsRefuseOtherKinds();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void failedWriteLeavesTheFileWhole();
    void noTemporaryFileIsLeftBehind();
};

void TestPreferences::valuesSurviveReopening_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("valueText");

    QTest::newRow("plain") << "last_node_name"
                           << R"("香港 01")";
    QTest::newRow("dotted key") << "routing.v1.settings"
                                << R"("{\"mode\":\"smart\"}")";
    QTest::newRow("key with quotes and slashes") << "a\"b\\c/d"
                                                 << "1";
    QTest::newRow("key with a line break") << "line\nbreak"
                                           << "true";
    QTest::newRow("empty key") << ""
                               << R"("empty")";
    QTest::newRow("huge integer") << "n"
                                  << "9007199254740993";
    QTest::newRow("real") << "r"
                          << "0.1";
    QTest::newRow("list") << "l"
                          << R"(["a","b"])";
    QTest::newRow("object keeps its order") << "o"
                                            << R"({"z":1,"a":2})";
}

void TestPreferences::valuesSurviveReopening()
{
    QFETCH(QString, key);
    QFETCH(QString, valueText);
    tst::TempFolders folders;
    const Json value = *json::parse(valueText);
    {
        Preferences prefs(folders.appSupport());
        QVERIFY(prefs.setValue(key, value));
    }
    Preferences reopened(folders.appSupport());
    QVERIFY(reopened.contains(key));
    QCOMPARE(json::dump(*reopened.value(key)), json::dump(value));
}

void TestPreferences::typedReadsRefuseOtherKinds()
{
    tst::TempFolders folders;
    Preferences prefs(folders.appSupport());
    prefs.setString(QStringLiteral("s"), QStringLiteral("5"));
    prefs.setInt(QStringLiteral("i"), 5);
    prefs.setBool(QStringLiteral("b"), true);
    prefs.setStringList(QStringLiteral("l"), {QStringLiteral("x"), QStringLiteral("y")});

    QCOMPARE(prefs.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("5")));
    QCOMPARE(prefs.getInt(QStringLiteral("s")), std::nullopt);
    QCOMPARE(prefs.getInt(QStringLiteral("i")), std::optional<qint64>(5));
    QCOMPARE(prefs.getDouble(QStringLiteral("i")), std::optional<double>(5.0));
    QCOMPARE(prefs.getBool(QStringLiteral("i")), std::nullopt);
    QCOMPARE(prefs.getBool(QStringLiteral("b")), std::optional<bool>(true));
    QCOMPARE(prefs.getStringList(QStringLiteral("l")), std::optional<QStringList>({"x", "y"}));
    QCOMPARE(prefs.getString(QStringLiteral("missing")), std::nullopt);

    QVERIFY(prefs.remove(QStringLiteral("s")));
    QVERIFY(!prefs.contains(QStringLiteral("s")));
    QCOMPARE(Preferences(folders.appSupport()).keys(), QStringList({"i", "b", "l"}));
}

void TestPreferences::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("truncated") << QByteArray(R"({"api_token": "abc)");
    QTest::newRow("not an object") << QByteArray("[1,2,3]");
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
}

void TestPreferences::unreadableFileIsKeptAside()
{
    QFETCH(QByteArray, content);
    tst::TempFolders folders;
    tst::LogCapture log;
    const QString path = QDir(folders.appSupport()).filePath(QStringLiteral("preferences.json"));
    QVERIFY(tst::writeFile(path, content));

    Preferences prefs(folders.appSupport());
    QVERIFY(prefs.keys().isEmpty());
    QCOMPARE(tst::readFile(path + QStringLiteral(".corrupt")), content);
    QVERIFY(log.contains(QStringLiteral("[Preferences]")));

    // A new write starts a fresh file; the kept copy stays as it was.
    QVERIFY(prefs.setInt(QStringLiteral("k"), 1));
    QCOMPARE(tst::readFile(path + QStringLiteral(".corrupt")), content);
    QCOMPARE(Preferences(folders.appSupport()).getInt(QStringLiteral("k")), std::optional<qint64>(1));
}

void TestPreferences::failedWriteLeavesTheFileWhole()
{
    tst::TempFolders folders;
    Preferences prefs(folders.appSupport());
    QVERIFY(prefs.setString(QStringLiteral("a"), QStringLiteral("one")));
    const QByteArray before = tst::readFile(prefs.filePath());

    prefs.failWritesForTesting(true);
    QVERIFY(!prefs.setString(QStringLiteral("a"), QStringLiteral("two")));
    QCOMPARE(tst::readFile(prefs.filePath()), before);
}

void TestPreferences::noTemporaryFileIsLeftBehind()
{
    tst::TempFolders folders;
    Preferences prefs(folders.appSupport());
    for (int i = 0; i < 20; ++i)
        prefs.setInt(QStringLiteral("k%1").arg(i), i);
    QCOMPARE(QDir(folders.appSupport()).entryList(QDir::Files), QStringList({"preferences.json"}));
}

QTEST_MAIN(TestPreferences)
#include "tst_preferences.moc"
