/*
 * Checks decryptLink, which turns a JSON value into link text or std::nullopt, against blobs from
 * a vector file and one sealed during the run. initTestCase loads the vectors first; the later
 * tests read blobs and key tables from the members it fills. Calls that pass tableA_ and tableB_
 * use the test key and calls without tables use the build's own, which lets the last test show
 * that neither key opens the other's links.
 */
#include "panel/link_cipher.h"
#include "support/test_helpers.h"

#include "support/link_sealer.h"

#include <QTest>

using OptText = std::optional<QString>;
Q_DECLARE_METATYPE(OptText)
Q_DECLARE_METATYPE(Json)

// Known blobs made outside this program with a test key (tests/data/signin/link_vectors.json).
class TestLinkCipher : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test pairs a test slot with the slot of the same name plus "_data" and runs it once per
    // row, so the two must be renamed together.
    void knownBlobs_data();
    void knownBlobs();
    void tamperedBlobIsRefused_data();
    void tamperedBlobIsRefused();
    void valuesThatAreNoBlob_data();
    void valuesThatAreNoBlob();
    void buildKeyDecryptsTheBuildsLinks();

private:
    Json vectors_;
    QString tableA_;
    QString tableB_;
};

void TestLinkCipher::initTestCase()
{
    const QByteArray text = tst::readFile(QStringLiteral(QUORVI_TEST_DATA_DIR "/signin/link_vectors.json"));
    const auto parsed = json::parse(QByteArrayView(text));
    // QVERIFY leaves the function on failure, so a failed parse is never dereferenced, and Qt Test
    // then runs none of the tests below.
    QVERIFY(parsed);
    vectors_ = *parsed;
    tableA_ = json::fromStd(vectors_["tableA"].get<std::string>());
    tableB_ = json::fromStd(vectors_["tableB"].get<std::string>());
}

void TestLinkCipher::knownBlobs_data()
{
    QTest::addColumn<QString>("blob");
    QTest::addColumn<OptText>("expected");
    for (const Json& v : vectors_["blobs"]) {
        // A null "plain" marks a blob that must be refused; an empty string would still expect a
        // present, empty text.
        const OptText plain = v["plain"].is_null() ? OptText() : OptText(json::fromStd(v["plain"].get<std::string>()));
        QTest::newRow(v["name"].get<std::string>().c_str()) << json::fromStd(v["blob"].get<std::string>()) << plain;
    }
}

void TestLinkCipher::knownBlobs()
{
    QFETCH(QString, blob);
    QFETCH(OptText, expected);
    QCOMPARE(decryptLink(Json(blob.toStdString()), tableA_, tableB_), expected);
    // URL-safe alphabet reads the same.
    QString urlSafe = blob;
    urlSafe.replace(u'+', u'-').replace(u'/', u'_');
    QCOMPARE(decryptLink(Json(urlSafe.toStdString()), tableA_, tableB_), expected);
}

void TestLinkCipher::tamperedBlobIsRefused_data()
{
    QTest::addColumn<int>("offset"); // byte to flip; from the end when negative
    QTest::newRow("nonce") << 0;
    QTest::newRow("last nonce byte") << 11;
    QTest::newRow("first cipher byte") << 12;
    QTest::newRow("first tag byte") << -16;
    QTest::newRow("last tag byte") << -1;
}

void TestLinkCipher::tamperedBlobIsRefused()
{
    QFETCH(int, offset);
    const Json& first = vectors_["blobs"][0];
    QByteArray bytes = QByteArray::fromBase64(QByteArray::fromStdString(first["blob"].get<std::string>()));
    // Negative offsets count back from the end because blob length varies: with 40 bytes, -16
    // gives index 24, the first of the 16 tag bytes.
    const qsizetype at = offset < 0 ? bytes.size() + offset : offset;
    bytes[at] = char(bytes[at] ^ 0x01);
    QCOMPARE(decryptLink(Json(bytes.toBase64().toStdString()), tableA_, tableB_), std::nullopt);
}

void TestLinkCipher::valuesThatAreNoBlob_data()
{
    QTest::addColumn<Json>("value");
    QTest::newRow("null") << Json(nullptr);
    QTest::newRow("number") << Json(42);
    QTest::newRow("object") << Json {{"video", "x"}};
    QTest::newRow("list") << Json::array({"x"});
    QTest::newRow("empty text") << Json("");
    QTest::newRow("not base64") << Json("https://video.example.com/");
    // Just the 12-byte nonce and the 16-byte tag, with no cipher bytes between; the next row has
    // no room for a tag either.
    QTest::newRow("28 bytes") << Json(QByteArray(28, 'a').toBase64().toStdString());
    QTest::newRow("12 bytes") << Json(QByteArray(12, 'a').toBase64().toStdString());
}

void TestLinkCipher::valuesThatAreNoBlob()
{
    QFETCH(Json, value);
    QCOMPARE(decryptLink(value, tableA_, tableB_), std::nullopt);
    QCOMPARE(decryptLink(value), std::nullopt);
}

void TestLinkCipher::buildKeyDecryptsTheBuildsLinks()
{
    const QString sealed = tst::sealLink("\thttps://video.example.com/lumeno/ \n");
    // The tab, blank and line break around the sealed link do not survive the round trip.
    QCOMPARE(decryptLink(Json(sealed.toStdString())), OptText(u"https://video.example.com/lumeno/"_qs));
    // The known blobs were made with another key, and the build's link does not open with the test key.
    QCOMPARE(decryptLink(vectors_["blobs"][0]["blob"]), std::nullopt);
    QCOMPARE(decryptLink(Json(sealed.toStdString()), tableA_, tableB_), std::nullopt);
    // Tables that are no 64 hexadecimal digits open nothing.
    QCOMPARE(decryptLink(vectors_["blobs"][0]["blob"], tableA_.left(62), tableB_), std::nullopt);
    // The length stays 64 here and one digit is not hexadecimal, whereas the check above has valid
    // digits but two too few. The replacement works on a copy, so tableA_ stays usable.
    QCOMPARE(decryptLink(vectors_["blobs"][0]["blob"], QString(tableA_).replace(0, 1, u'g'), tableB_), std::nullopt);
}

QTEST_MAIN(TestLinkCipher)
#include "tst_link_cipher.moc"
