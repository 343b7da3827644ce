/*
 * Checks how a panel configuration document is read from JSON, written back and unscrambled. The
 * first four tests feed text through json::parse into RemoteConfig::fromJson: wrong container
 * kinds must throw, loosely typed scalars must be converted, and the written form must be stable.
 * The last two work on ConfigEncryption, whose scrambled form is base64 over a repeating-key XOR.
 * The tests share no changing state, so none depends on another having run.
 */
#include "core/build_settings.h"
#include "core/errors.h"
#include "panel/config_encryption.h"
#include "panel/remote_config.h"
#include "support/test_helpers.h"

#include <QTest>

namespace {

// 29 bytes long, one less than the document in the "30-byte document" row, so that row shows the
// key starting over. The base64 text there was made with exactly these bytes and has to be made
// again if they change.
const QByteArray testKey = "TestScramblerKey-0123456789ab";

// The parse result is dereferenced without a check, so the text must be valid JSON. A document of
// the wrong shape still leaves here as a TypeError from fromJson.
RemoteConfig read(const char* text)
{
    return RemoteConfig::fromJson(*json::parse(QByteArrayView(text)));
}

QString scramble(const QByteArray& plain, const QByteArray& key)
{
    QByteArray bytes = plain;
    // The key repeats for as long as the text lasts, so it must hold at least one byte, or the
    // remainder has a zero divisor. XOR undoes itself, which is why the reader can recover the
    // text with the same key.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(bytes[i] ^ key[i % key.size()]);
    return QString::fromLatin1(bytes.toBase64());
}

} // namespace

// Qt Test runs the private slots in order of declaration. A slot ending in _data fills the table
// for the slot of the same name, which then runs once for each row.
class TestRemoteConfig : public QObject {
    Q_OBJECT

private slots:
    void kindsAreChecked_data();
    void kindsAreChecked();
    void lenientValues();
    void updateInfoSkipsNonObjectPlatforms();
    void writtenFormRoundTrips_data();
    void writtenFormRoundTrips();
    void scrambler_data();
    void scrambler();
    void scramblerUsesTheBuildKey();
};

void TestRemoteConfig::kindsAreChecked_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("fails");

    QTest::newRow("contact as text") << QByteArray(R"({"contact":"t.me/x"})") << true;
    // Null counts as an absent part and is accepted, while text in the same place throws. The
    // "latest null" row asks the same one level further down.
    QTest::newRow("contact null") << QByteArray(R"({"contact":null})") << false;
    QTest::newRow("features as list") << QByteArray(R"({"features":[]})") << true;
    QTest::newRow("routing_rules as number") << QByteArray(R"({"routing_rules":1})") << true;
    QTest::newRow("domains as text") << QByteArray(R"({"domains":"https://a.example"})") << true;
    QTest::newRow("domains as object") << QByteArray(R"({"domains":{}})") << true;
    QTest::newRow("recommended_nodes as text") << QByteArray(R"({"recommended_nodes":"hk"})") << true;
    QTest::newRow("latest as list") << QByteArray(R"({"update":{"latest":[]}})") << true;
    QTest::newRow("latest null") << QByteArray(R"({"update":{"latest":null}})") << false;
    QTest::newRow("everything absent") << QByteArray("{}") << false;
}

void TestRemoteConfig::kindsAreChecked()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, fails);
    const Json doc = *json::parse(QByteArrayView(document));
    // Rows that should pass need no check of their own: an exception leaving fromJson fails the
    // test.
    if (fails)
        QVERIFY_THROWS_EXCEPTION(TypeError, RemoteConfig::fromJson(doc));
    else
        RemoteConfig::fromJson(doc);
}

void TestRemoteConfig::lenientValues()
{
    const RemoteConfig c = read(R"({"config_version":"3","domains":[1,null,"a",true,2.5],
        "features":{"invite_enabled":"no","ssr_enabled":"YES","purchase_enabled":"maybe"},
        "contact":{"crisp_website_id":123,"telegram":null},
        "recommended_nodes":[],"backup_subscription":false})");
    QCOMPARE(c.configVersion(), 3);
    // Inside the list each scalar is turned into its JSON text, so null becomes "null" and is not
    // dropped. A null field such as telegram below is different: it reads as absent.
    QCOMPARE(c.domains(), (QStringList {"1", "null", "a", "true", "2.5"}));
    QVERIFY(c.features());
    // "no" and "YES" each give the opposite of that switch's default, so the words must really
    // have been read, and in either case. "maybe" is no known word and leaves purchase_enabled at
    // its default of true.
    QCOMPARE(c.features()->inviteEnabled(), false);
    QCOMPARE(c.features()->ssrEnabled(), true);
    QCOMPARE(c.features()->purchaseEnabled(), true);
    QCOMPARE(c.contact()->crispWebsiteId(), std::optional<QString>("123"));
    QCOMPARE(c.contact()->telegram(), std::nullopt);
    // An empty list stays a present, empty list. Only a missing key gives nullopt, as the empty
    // document below shows.
    QCOMPARE(c.recommendedNodes(), std::optional<QStringList>(QStringList()));
    QCOMPARE(c.backupSubscription(), std::optional<QString>("false"));

    const RemoteConfig empty = read("{}");
    QCOMPARE(empty.configVersion(), 1);
    QVERIFY(empty.domains().isEmpty());
    QCOMPARE(empty.recommendedNodes(), std::nullopt);
    QCOMPARE(empty.contact(), std::nullopt);
}

void TestRemoteConfig::updateInfoSkipsNonObjectPlatforms()
{
    const RemoteConfig c = read(
        R"({"update":{"latest":{"windows":{"force":1},"android":"1.2.0","macos":{"version":"2.0.1","url":"https://d.example/m"}}}})");
    const auto& latest = c.update()->latest();
    // The android entry is plain text and is skipped without an error, leaving two of the three.
    // The size is checked first because QCOMPARE leaves the test on a mismatch, before the
    // indexing below.
    QCOMPARE(latest.size(), 2);
    QCOMPARE(latest[0].first, QStringLiteral("windows"));
    QCOMPARE(latest[0].second.version(), QStringLiteral("0.0.0"));
    QCOMPARE(latest[0].second.url(), std::nullopt);
    QCOMPARE(latest[0].second.force(), true);
    // Entries keep the order of the document; sorted by name, macos would come before windows.
    QCOMPARE(latest[1].first, QStringLiteral("macos"));
    QCOMPARE(latest[1].second.url(), std::optional<QString>("https://d.example/m"));
}

void TestRemoteConfig::writtenFormRoundTrips_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QByteArray>("written");

    // The written text is compared byte for byte, so the newline at the end of the expected file
    // has to be trimmed off.
    QTest::newRow("full document, keys put in their order")
        << tst::readFile(QUORVI_TEST_DATA_DIR "/panel/remote_config_full.json")
        << tst::readFile(QUORVI_TEST_DATA_DIR "/panel/remote_config_full.written.json").trimmed();
    QTest::newRow("minimal") << QByteArray("{}") << QByteArray(R"({"config_version":1,"domains":[]})");
    // A part that is present but empty is kept and filled with its defaults; contact has none and
    // stays {}. The input lists the parts in another order than the output, so this row also
    // covers the fixed key order.
    QTest::newRow("empty parts get their defaults")
        << QByteArray(
               R"({"features":{},"contact":{},"maintenance":{},"announcement":{},"routing_rules":{},"update":{}})")
        << QByteArray(R"({"config_version":1,"domains":[],"announcement":{"enabled":false,"type":"info"},)"
                      R"("maintenance":{"enabled":false},"update":{"latest":{}},"contact":{},)"
                      R"("features":{"invite_enabled":true,"purchase_enabled":true,"ssr_enabled":false},)"
                      R"("routing_rules":{"version":1,"url":""}})");
}

void TestRemoteConfig::writtenFormRoundTrips()
{
    QFETCH(QByteArray, document);
    QFETCH(QByteArray, written);
    QVERIFY(!document.isEmpty());
    const RemoteConfig c = RemoteConfig::fromJson(*json::parse(QByteArrayView(document)));
    QCOMPARE(json::dumpBytes(c.toJson()), written);
    // Reading the written form again must change nothing, neither the value nor its text.
    // Comparing both also notices a field that toJson writes but operator== ignores, or the
    // reverse.
    const RemoteConfig again = RemoteConfig::fromJson(c.toJson());
    QVERIFY(again == c);
    QCOMPARE(json::dumpBytes(again.toJson()), written);
}

void TestRemoteConfig::scrambler_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("output");

    // Made once outside the program: base64 of the document XOR the test key; byte 29 uses key byte 0 again.
    QTest::newRow("30-byte document") << "L0cQGz0FGwYyFAkXASIKFw8KBh4RUBcMFUBAG0Ap" << true
                                      << R"({"config_version":7,"d":"xyz"})";
    QTest::newRow("plain object") << R"({"domains":[]})" << false << R"({"domains":[]})";
    QTest::newRow("plain quoted string") << R"("L0cQ")" << false << R"("L0cQ")";
    QTest::newRow("plain list") << "[1,2]" << false << "[1,2]";
    QTest::newRow("plain number") << "42" << false << "42";
    QTest::newRow("empty text") << "" << true << "";
    // The base64 decodes to AB 9B F3, and XOR with "Tes" gives FF FE 80, which cannot be UTF-8.
    // The input then comes back unchanged, as it does when the base64 itself is bad.
    QTest::newRow("not UTF-8 once unscrambled") << "q5vz" << true << "q5vz";
    QTest::newRow("not base64") << "not base64 at all!" << true << "not base64 at all!";
}

void TestRemoteConfig::scrambler()
{
    QFETCH(QString, input);
    QFETCH(bool, encrypted);
    QFETCH(QString, output);
    // True here only means that the text is not plain JSON, not that it can be unscrambled: the
    // "not base64" row expects true as well.
    QCOMPARE(ConfigEncryption::isEncrypted(input), encrypted);
    const QString result = encrypted ? ConfigEncryption::decryptWithKey(input, testKey) : input;
    QCOMPARE(result, output);
    if (!encrypted)
        QCOMPARE(ConfigEncryption::smartDecrypt(input), input);
}

void TestRemoteConfig::scramblerUsesTheBuildKey()
{
    const QByteArray plain = R"({"domains":["https://panel.example"],"contact":{"crisp_website_id":"abc"}})";
    // smartDecrypt takes no key argument, so text scrambled with the build setting comes back
    // readable only if it uses that same key.
    const QString scrambled = scramble(plain, buildsettings::remoteConfigScramblerKey.toUtf8());
    QCOMPARE(ConfigEncryption::smartDecrypt(scrambled), QString::fromUtf8(plain));
    QCOMPARE(buildsettings::remoteConfigScramblerKey.toUtf8().size(), 29);
}

// Gives a main() with a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestRemoteConfig)
#include "tst_remote_config.moc"
