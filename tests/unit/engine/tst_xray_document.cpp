/*
 * Checks the configuration document made for the core, from the node's source text to the file on
 * disk. tst::firstNode turns a link or YAML text into a node, sections() or RuleCompiler supplies
 * the dns and routing parts, buildXrayConfig joins them, and write stores the result. Some tests
 * compare the text exactly; others hand the written file to a real v2ray through coreFailure and
 * are skipped where that program is not installed. Tests that read the debug flag or write the
 * document create TempFolders first, because the flag file and the default path lie in the
 * per-user folder.
 */
#include "engine/clash_yaml.h"
#include "engine/xray_document.h"
#include "routing/rule_compiler.h"
#include "support/node_fixtures.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString dataDir = QStringLiteral(QUORVI_TEST_DATA_DIR "/engine");
const QString rulesDir = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/rules");

const QString v2boardVmess = tst::vmessLink(
    R"({"v":"2","ps":"\u9999\u6e2f 01","add":"hk.example.com","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"ws","type":"none","host":"","path":"\/ws","tls":"tls"})");

// Empty when `v2ray -test` accepts the document, else what it said.
QString coreFailure(const QString& v2ray, const QString& document)
{
    QProcess core;
    // setProcessEnvironment replaces the whole environment, so the variable is added to a copy of
    // the current one. v2ray looks for its geoip and geosite files in the folder it names.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"), rulesDir);
    core.setProcessEnvironment(env);
    core.start(v2ray, {QStringLiteral("-test"), QStringLiteral("-config"), document});
    // Allows 30 seconds. The wait also returns false when the program could not be started, so
    // that case gives the same text.
    if (!core.waitForFinished(30000))
        return QStringLiteral("v2ray did not finish");
    const QString output = QString::fromUtf8(core.readAllStandardOutput() + core.readAllStandardError());
    return core.exitCode() == 0 && output.contains(u"Configuration OK") ? QString() : output;
}

Json sections()
{
    const QByteArray bytes = tst::readFile(dataDir + QStringLiteral("/compiled_sections.json"));
    return json::parse(QByteArrayView(bytes)).value_or(Json());
}
} // namespace

class TestXrayDocument : public QObject {
    Q_OBJECT

private slots:
    // The whole document, byte for byte: key order, shared sniffing map, the four outbounds.
    void wholeDocument()
    {
        tst::TempFolders folders;
        const Json compiled = sections();
        const auto node = tst::firstNode(v2boardVmess);
        // No address is chosen here, and with no flag file in the fresh folders accessLogValue
        // gives "none", so the result does not depend on the user's own settings.
        const Json document = XrayDocument::buildXrayConfig(
            10808, 10809, compiled["dns"], compiled["routing"], XrayDocument::accessLogValue(), *node, std::nullopt);
        const QByteArray expected = tst::readFile(dataDir + QStringLiteral("/xray_document_vmess.json"));
        // The expected file ends in a line break that dumpPretty does not add, so it is appended
        // here.
        QCOMPARE(QString::fromUtf8(json::dumpPretty(document) + '\n'), QString::fromUtf8(expected));
    }

    void accessLogFollowsTheFlagFile()
    {
        tst::TempFolders folders;
        QVERIFY(XrayDocument::accessLogValue() == Json("none"));
        // An empty file is enough: its presence counts, not its content. The second call must see
        // it, so the value may not be kept from the first.
        QVERIFY(tst::writeFile(folders.appSupport() + QStringLiteral("/routing-debug.flag"), {}));
        const Json access = XrayDocument::accessLogValue();
        QCOMPARE(QString::fromStdString(access.get<std::string>()),
            QDir::toNativeSeparators(folders.appSupport() + QStringLiteral("/bin/xray-access.log")));
    }

    // The chosen address goes into every vnext/servers entry; the host name stays the TLS name and
    // the ws Host, so certificate checks still pass against the IP address.
    void proxyOutbound_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("outbound");

        // With no chosen address the outbound dials the host name itself, and neither a Host
        // header nor a serverName is written. The next row uses the same link with an address: the
        // address replaces the host in vnext, and the host name appears in both of those fields.
        QTest::newRow("vmess ws+tls, no address")
            << v2boardVmess << QString()
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"hk.example.com","port":443,"users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":0,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"ws","wsSettings":{"path":"/ws"},"security":"tls","tlsSettings":{"allowInsecure":false}},"tag":"proxy"})";
        QTest::newRow("vmess ws+tls, probed address")
            << v2boardVmess << "127.0.0.9"
            << R"({"protocol":"vmess","settings":{"vnext":[{"address":"127.0.0.9","port":443,"users":[{"id":"b831381d-6324-4d53-ad4f-8cda48b30811","alterId":0,"security":"auto"}]}]},"mux":{"enabled":false},"streamSettings":{"network":"ws","wsSettings":{"path":"/ws","headers":{"Host":"hk.example.com"}},"security":"tls","tlsSettings":{"serverName":"hk.example.com","allowInsecure":false}},"tag":"proxy"})";
        // The link gives no sni, so serverName is filled from the link's host; the chosen address
        // must not end up there.
        QTest::newRow("trojan without sni, probed address")
            << "trojan://pw@tr.example.com:443"
            << "127.0.0.9"
            << R"({"protocol":"trojan","settings":{"servers":[{"address":"127.0.0.9","port":443,"password":"pw"}]},"streamSettings":{"network":"tcp","security":"tls","tlsSettings":{"serverName":"tr.example.com"}},"tag":"proxy"})";
        // The link's sni wins over its server host, so serverName is not the host that was dialled
        // before. Flow and fingerprint are absent from the link, and the expected text pins the
        // values filled in for them.
        QTest::newRow("vless reality keeps its own name")
            << "vless://u@jp.example.com:443?security=reality&sni=www.microsoft.com&pbk=P"
            << "127.0.0.9"
            << R"({"protocol":"vless","settings":{"vnext":[{"address":"127.0.0.9","port":443,"users":[{"id":"u","encryption":"none","flow":"xtls-rprx-vision"}]}]},"streamSettings":{"network":"tcp","tcpSettings":{"header":{"type":"none"}},"security":"reality","realitySettings":{"serverName":"www.microsoft.com","fingerprint":"chrome","publicKey":"P","show":false}},"tag":"proxy"})";
        // No TLS and no ws here, so there is no field to keep the host name in and it disappears
        // from the outbound.
        QTest::newRow("shadowsocks, probed address")
            << "ss://YWVzLTI1Ni1nY206dGVzdA@ss.example.com:8388"
            << "127.0.0.9"
            << R"({"protocol":"shadowsocks","settings":{"servers":[{"address":"127.0.0.9","port":8388,"method":"aes-256-gcm","password":"test"}]},"streamSettings":{"network":"tcp","security":"none"},"tag":"proxy"})";
        // This outbound has no vnext or servers list: the address lies directly under settings,
        // and the chosen one is ignored.
        QTest::newRow("hysteria2 keeps the server text")
            << "hy2://pw@hy.example.com:443"
            << "127.0.0.9"
            << R"({"protocol":"hysteria","settings":{"version":2,"address":"hy.example.com","port":443},"streamSettings":{"network":"hysteria","hysteriaSettings":{"version":2,"auth":"pw","up":"100mbps","down":"100mbps"},"security":"tls","tlsSettings":{"serverName":"hy.example.com","allowInsecure":false,"alpn":["h3"]}},"tag":"proxy"})";
    }

    void proxyOutbound()
    {
        QFETCH(QString, source);
        QFETCH(QString, address);
        QFETCH(QString, outbound);
        const auto node = tst::firstNode(source);
        QVERIFY(node);
        const auto chosen = address.isEmpty() ? std::nullopt : std::optional<QString>(address);
        // Compares compact text, so a changed key order fails as well as a changed value.
        QCOMPARE(json::dump(XrayDocument::buildProxyOutbound(*node, chosen)), outbound);
    }

    void writesAtomicallyForTheOwner()
    {
        tst::TempFolders folders;
        const auto node = tst::firstNode(v2boardVmess);
        const Json compiled = sections();
        const Json document
            = XrayDocument::buildXrayConfig(1, 2, compiled["dns"], compiled["routing"], "none", *node, std::nullopt);
        QCOMPARE(XrayDocument::configPath(), folders.appSupport() + QStringLiteral("/bin/config.json"));
        XrayDocument::write(document);
        QCOMPARE(tst::readFile(XrayDocument::configPath()), json::dumpBytes(document));
        const QFileDevice::Permissions permissions = QFile::permissions(XrayDocument::configPath());
        QVERIFY(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        // QFileDevice keeps the group bits in 0x0070 and those for others in 0x0007, so the mask
        // covers both and leaves out the owner and user bits above them.
        QCOMPARE(int(permissions & 0x00FF), 0); // nothing for group or others

        // A folder in the way: a clear failure, and the old document stays.
        QVERIFY(QDir().mkpath(folders.root() + QStringLiteral("/blocked/config.json")));
        // Writes to a second path, so the comparison after it reads the document stored earlier
        // under configPath().
        QVERIFY_THROWS_EXCEPTION(
            PlainException, XrayDocument::write(document, folders.root() + QStringLiteral("/blocked/config.json")));
        QCOMPARE(tst::readFile(XrayDocument::configPath()), json::dumpBytes(document));
    }

    // Debian's v2ray reads the Xray document format for the protocols it knows.
    void coreAcceptsDocument_data()
    {
        QTest::addColumn<QString>("source");
        // A non-empty text skips the row and is shown as the reason, so protocols this v2ray lacks
        // stay listed in the test output.
        QTest::addColumn<QString>("skip");
        QTest::newRow("vmess ws+tls") << v2boardVmess << QString();
        QTest::newRow("vmess tcp") << tst::vmessLink(
            R"({"add":"v.example.com","port":80,"id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0"})")
                                   << QString();
        QTest::newRow("vmess YAML ws")
            << "proxies:\n  - {name: v, type: vmess, server: h.example.com, port: 443, uuid: "
               "b831381d-6324-4d53-ad4f-8cda48b30811, alterId: 0, tls: true, ws-opts: {path: /p}}\n"
            << QString();
        QTest::newRow("vless tls ws") << "vless://"
                                         "b831381d-6324-4d53-ad4f-8cda48b30811@v.example.com:443?security=tls&type=ws&"
                                         "path=%2Fws&host=cdn.example.com&alpn=h2,http/1.1"
                                      << QString();
        QTest::newRow("vless reality") << "vless://"
                                          "b831381d-6324-4d53-ad4f-8cda48b30811@jp.example.com:443?security=reality&"
                                          "pbk=PBK&sid=ab&sni=www.microsoft.com"
                                       << QString();
        QTest::newRow("vless tcp http header")
            << "vless://"
               "b831381d-6324-4d53-ad4f-8cda48b30811@h.example.com:80?headerType=http&host=a.com,b.com&path=%2Fx"
            << QString();
        QTest::newRow("trojan tls") << "trojan://pw@tr.example.com:443?sni=tr.example.com&allowInsecure=1" << QString();
        QTest::newRow("trojan ws") << "trojan://pw@tr.example.com:443?type=ws&path=%2Ftr&host=cdn.example.com"
                                   << QString();
        QTest::newRow("trojan reality") << "trojan://pw@tr.example.com:443?security=reality&pbk=P&sni=www.apple.com"
                                        << QString();
        QTest::newRow("shadowsocks") << "ss://YWVzLTI1Ni1nY206dGVzdA@ss.example.com:8388" << QString();
        QTest::newRow("vless grpc")
            << "vless://b831381d-6324-4d53-ad4f-8cda48b30811@g.example.com:443?security=tls&type=grpc&serviceName=s"
            << "v2ray 4.34 has no gRPC transport";
        QTest::newRow("hysteria2") << "hy2://pw@hy.example.com:443"
                                   << "v2ray 4.34 has no hysteria outbound";
        QTest::newRow("wireguard") << "wg://a@wg.example.com:51820?publicKey=b"
                                   << "v2ray 4.34 has no wireguard outbound";
    }

    // The rule compiler's own sections, inserted unchanged, make a document the core reads.
    void compiledSectionsAccepted_data()
    {
        QTest::addColumn<QString>("source");
        // RuleCompiler is given the node's server, so one row passes it a name and the other an IP
        // address.
        QTest::newRow("host-named node") << v2boardVmess;
        QTest::newRow("IP node") << QStringLiteral("trojan://pw@203.0.113.9:443?sni=t.example.com");
    }

    void compiledSectionsAccepted()
    {
        QFETCH(QString, source);
        const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
        if (v2ray.isEmpty())
            QSKIP("Debian's v2ray is not installed");
        tst::TempFolders folders;
        const auto node = tst::firstNode(source);
        const Json compiled = RuleCompiler(RoutingSettings(), node->server()).xray();
        const Json document = XrayDocument::buildXrayConfig(
            10808, 10809, compiled["dns"], compiled["routing"], XrayDocument::accessLogValue(), *node, std::nullopt);
        // Compared before the core runs: a section altered on insertion shows up here rather than
        // as a v2ray message.
        QCOMPARE(json::dump(document["dns"]), json::dump(compiled["dns"]));
        QCOMPARE(json::dump(document["routing"]), json::dump(compiled["routing"]));
        XrayDocument::write(document);
        const QString failure = coreFailure(v2ray, XrayDocument::configPath());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void coreAcceptsDocument()
    {
        QFETCH(QString, source);
        QFETCH(QString, skip);
        // Checked before the search for v2ray, so these rows give their own reason even where it
        // is not installed.
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        const QString v2ray = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
        if (v2ray.isEmpty())
            QSKIP("Debian's v2ray is not installed");

        tst::TempFolders folders;
        const auto node = tst::firstNode(source);
        QVERIFY(node);
        const Json compiled = sections();
        // An address is passed for every row that gets this far, so the core also has to accept
        // the Host and TLS names added for it. The -test run only loads the document, so nothing
        // has to listen at that address.
        const Json document = XrayDocument::buildXrayConfig(10808, 10809, compiled["dns"], compiled["routing"],
            XrayDocument::accessLogValue(), *node, QStringLiteral("127.0.0.9"));
        XrayDocument::write(document);

        const QString failure = coreFailure(v2ray, XrayDocument::configPath());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

QTEST_GUILESS_MAIN(TestXrayDocument)
#include "tst_xray_document.moc"
