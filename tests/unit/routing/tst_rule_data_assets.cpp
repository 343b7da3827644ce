// The shipped rule files must hold every list the compiled core documents name; otherwise the core
// refuses every connect. Checked with a real core (Debian's v2ray reads the same file formats).
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString rulesAssets = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/rules");
const QString coreAssets = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/bin/windows");

// A document with every geosite and address list the compiler can emit, in the places it emits them.
QByteArray document(const QString& extraDomain, const QString& extraIp)
{
    QString text = QStringLiteral(R"({
 "log": {"loglevel": "warning"},
 "dns": {"servers": [
   {"address": "127.0.0.11", "port": 53, "domains": ["geosite:cn", "geosite:apple-cn", "geosite:win-update",
     "geosite:steam@cn", "geosite:category-games@cn", "geosite:google-cn"]},
   {"address": "127.0.0.11", "port": 53, "expectIPs": ["ext:geoip-cn-private.dat:cn"]},
   {"address": "127.0.0.21", "port": 53, "domains": ["geosite:gfw", "geosite:geolocation-!cn"]}]},
 "inbounds": [{"tag": "socks", "listen": "127.0.0.1", "port": 1, "protocol": "socks",
   "settings": {"auth": "noauth", "udp": true}}],
 "outbounds": [{"tag": "proxy", "protocol": "freedom"}, {"tag": "direct", "protocol": "freedom"}],
 "routing": {"domainStrategy": "IPIfNonMatch", "rules": [
   {"type": "field", "ip": ["ext:geoip-cn-private.dat:private"], "outboundTag": "direct"},
   {"type": "field", "domain": ["geosite:private"], "outboundTag": "direct"},
   {"type": "field", "domain": ["geosite:apple-cn", "geosite:win-update", "geosite:steam@cn",
     "geosite:category-games@cn", "geosite:google-cn"], "outboundTag": "direct"},
   {"type": "field", "domain": ["geosite:cn"], "outboundTag": "direct"},
   {"type": "field", "domain": ["geosite:gfw", "geosite:geolocation-!cn" %1], "outboundTag": "proxy"},
   {"type": "field", "ip": ["ext:geoip-cn-private.dat:cn" %2], "outboundTag": "direct"}]}
})");
    auto extra = [](const QString& item) { return item.isEmpty() ? QString() : QStringLiteral(", \"%1\"").arg(item); };
    return text.arg(extra(extraDomain), extra(extraIp)).toUtf8();
}

} // namespace

class TestRuleDataAssets : public QObject {
    Q_OBJECT

private slots:
    void coreAcceptsShippedFiles_data();
    void coreAcceptsShippedFiles();
    void textListIsShipped();
    void toolWritesTheWireFormat();
    void toolRefusesBadInput_data();
    void toolRefusesBadInput();
};

void TestRuleDataAssets::coreAcceptsShippedFiles_data()
{
    QTest::addColumn<QStringList>("assetDirs");
    QTest::addColumn<QString>("extraDomain");
    QTest::addColumn<QString>("extraIp");
    QTest::addColumn<QString>("failure");

    const QStringList rules {rulesAssets};
    // The files beside the cores hold the same lists under the cores' usual names; their geosite.dat
    // takes the place of the rules folder's.
    const QStringList both {rulesAssets, coreAssets};
    QTest::newRow("rules folder") << rules << ""
                                  << ""
                                  << "";
    QTest::newRow("core folder") << both << ""
                                 << "geoip:private"
                                 << "";
    QTest::newRow("core folder, geoip:cn") << both << ""
                                           << "geoip:cn"
                                           << "";
    // The check is real: a list that the files lack fails.
    QTest::newRow("missing geosite") << rules << "geosite:no-such-list"
                                     << ""
                                     << "no-such-list";
    QTest::newRow("missing address list") << rules << ""
                                          << "ext:geoip-cn-private.dat:xx"
                                          << "xx";
}

void TestRuleDataAssets::coreAcceptsShippedFiles()
{
    QFETCH(QStringList, assetDirs);
    QFETCH(QString, extraDomain);
    QFETCH(QString, extraIp);
    QFETCH(QString, failure);

    const QString core = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
    if (core.isEmpty())
        QSKIP("v2ray is not installed (scripts/bootstrap installs it)");

    // The core reads "ext:" files from its asset folder, so the document's files are given a folder
    // that holds only the shipped ones.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const QString& assetDir : assetDirs) {
        for (const QString& name : QDir(assetDir).entryList(QDir::Files)) {
            QFile::remove(dir.filePath(name));
            QVERIFY(QFile::copy(QDir(assetDir).filePath(name), dir.filePath(name)));
        }
    }
    const QString config = dir.filePath(QStringLiteral("config.json"));
    QVERIFY(tst::writeFile(config, document(extraDomain, extraIp)));

    QProcess process;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"), dir.path());
    env.insert(QStringLiteral("XRAY_LOCATION_ASSET"), dir.path());
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(core, {QStringLiteral("-test"), QStringLiteral("-config"), config});
    QVERIFY(process.waitForFinished(30000));
    const QString output = QString::fromUtf8(process.readAll());
    if (failure.isEmpty()) {
        QVERIFY2(process.exitCode() == 0, qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("Configuration OK")), qPrintable(output));
    } else {
        QVERIFY2(process.exitCode() != 0, qPrintable(output));
        QVERIFY2(output.contains(failure), qPrintable(output));
    }
}

void TestRuleDataAssets::textListIsShipped()
{
    const QByteArray list = tst::readFile(rulesAssets + QStringLiteral("/gfw.txt"));
    QVERIFY(!list.isEmpty());
    for (const QByteArray& line : list.trimmed().split('\n'))
        QVERIFY2(!line.trimmed().isEmpty() && !line.contains(' '), line.constData());
}

namespace {
struct ToolRun {
    int exitCode = -1;
    QString errors;
};

ToolRun runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(QUORVI_GEODAT), arguments);
    if (!process.waitForFinished(30000))
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}
} // namespace

void TestRuleDataAssets::toolWritesTheWireFormat()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.txt"));
    QVERIFY(
        tst::writeFile(source, "# comment\n[geosite A]\nfull a.b @cn\nkeyword k\n\n[geoip B]\n10.0.0.0/8\n::1/128\n"));
    const QString site = dir.filePath(QStringLiteral("site.dat"));
    const QString ip = dir.filePath(QStringLiteral("ip.dat"));
    const QString list = dir.filePath(QStringLiteral("list.txt"));
    const ToolRun run = runTool({QStringLiteral("--source"), source, QStringLiteral("--geosite"), site,
        QStringLiteral("--geoip"), ip, QStringLiteral("--list"), QStringLiteral("A"), list});
    QVERIFY2(run.exitCode == 0, qPrintable(run.errors));

    // GeoSiteList{entry: GeoSite{"A", [Domain{Full, "a.b", [Attribute{"cn", true}]}, Domain{Plain, "k"}]}}
    QCOMPARE(tst::readFile(site).toHex(' '),
        QByteArray("0a 19 0a 01 41 12 0f 08 03 12 03 61 2e 62 1a 06 0a 02 63 6e 10 01 12 03 12 01 6b"));
    // GeoIPList{entry: GeoIP{"B", [CIDR{10.0.0.0, 8}, CIDR{::1, 128}]}}
    QCOMPARE(tst::readFile(ip).toHex(' '),
        QByteArray("0a 24 0a 01 42 12 08 0a 04 0a 00 00 00 10 08 12 15 0a 10 00 00 00 00 00 00 00 00 00 00 00 00 "
                   "00 00 00 01 10 80 01"));
    QCOMPARE(tst::readFile(list), QByteArray("a.b\nk\n"));
}

void TestRuleDataAssets::toolRefusesBadInput_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("error");

    QTest::newRow("host bits") << QByteArray("[geoip X]\n10.0.0.1/8\n") << "line 2: host bits set in 10.0.0.1/8";
    QTest::newRow("no prefix") << QByteArray("[geoip X]\n1.2.3.4\n") << "line 2: CIDR block without a prefix";
    QTest::newRow("prefix too long") << QByteArray("[geoip X]\n1.2.3.4/33\n") << "line 2: prefix too long";
    QTest::newRow("two gaps") << QByteArray("[geoip X]\n1::2::/64\n") << "line 2: not an IP address";
    QTest::newRow("octet too big") << QByteArray("[geoip X]\n256.0.0.0/8\n") << "line 2: not an IP address";
    QTest::newRow("unknown kind") << QByteArray("[geosite X]\nsuffix a.com\n") << "line 2: expected keyword";
    QTest::newRow("bare attribute") << QByteArray("[geosite X]\ndomain a.com cn\n") << "line 2: attributes";
    QTest::newRow("outside a section") << QByteArray("domain a.com\n") << "line 1: entry outside a section";
    QTest::newRow("bad header") << QByteArray("[geo X]\n") << "line 1: unknown section kind";
}

void TestRuleDataAssets::toolRefusesBadInput()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, error);

    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("in.txt"));
    const QString out = dir.filePath(QStringLiteral("out.dat"));
    QVERIFY(tst::writeFile(source, input));
    const ToolRun run = runTool({QStringLiteral("--source"), source, QStringLiteral("--geoip"), out});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.errors.contains(error), qPrintable(run.errors));
    // Nothing is left behind for the build to pick up.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList {QStringLiteral("in.txt")});
}

QTEST_MAIN(TestRuleDataAssets)
#include "tst_rule_data_assets.moc"
