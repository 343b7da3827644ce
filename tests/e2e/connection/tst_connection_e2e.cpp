// End to end on 127.0.0.1 only: Debian's v2ray (or ss-server) plays the node's server, the
// program's own document runs in Debian's v2ray as the client core, and a page of a local HTTP
// server is fetched through the local HTTP and SOCKS ports. The compiled sections use loopback
// resolvers and the generated rule files.
#include "engine/connection_log.h"
#include "engine/port_finder.h"
#include "engine/server_node.h"
#include "engine/singbox_service.h"
#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "platform/process_runner.h"
#include "platform/state_file_system_proxy.h"
#include "routing/routing_build_config.h"
#include "support/engine_rig.h"
#include "support/local_ports.h"
#include "support/loopback_dns.h"
#include "support/node_process.h"
#include "support/port_taking_runner.h"
#include "support/proc_processes.h"
#include "support/proxy_fetch.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

// The .test ending is reserved, so public DNS has no answer for this name. startNode() hands the
// node's server the port of dns_, which makes the node's side the place where the name is looked
// up.
const QString targetHost = QStringLiteral("e2e-target.test");
const QByteArray targetBody = "target says hello";
// Servers are always configured with uuid. otherUuid is well formed but appears only in the link
// of a node with the wrong credential, so the link parses and just the sign-in to the server can
// fail.
const QString uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
const QString otherUuid = QStringLiteral("27848739-7e62-4138-9fd3-098a63964b6b");

QString base64(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

} // namespace

// Runs one fetch path per node type: client port, client core, node server, local page. The web
// target, the resolver, the certificate and the two temporary directories live for the whole
// class, while folders_ is renewed around each test. A test starts a server with startNode(),
// builds an engine with makeEngine(), connects, fetches targetUrl() and checks what disconnecting
// leaves behind. makeEngine() reads folders_, so it works only between init() and cleanup().
class TestConnectionE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void nodeCarriesTraffic_data();
    void nodeCarriesTraffic();
    void wrongCredentialFailsToFetch_data();
    void wrongCredentialFailsToFetch();
    void coreThatCannotStartFailsTheConnect();

private:
    // The member order matters: members are destroyed in reverse, so the service goes before the
    // rig that supplied its dependencies.
    struct Engine {
        std::unique_ptr<tst::EngineRig> rig;
        std::unique_ptr<V2rayService> service;
    };
    Engine makeEngine(ProcessRunner* runner = nullptr);
    // Starts `server` for the given kind and returns the node parsed from a matching share link,
    // or null if the server did not start or the link did not give exactly one node. The caller
    // owns `server` and must keep it alive while the node is in use.
    ServerNodePtr startNode(const QString& kind, bool rightCredential, tst::NodeProcess& server);
    // Usable only after initTestCase() has set targetPort_; before that the URL would carry port
    // 0.
    QUrl targetUrl() const { return QUrl(QStringLiteral("http://%1:%2/").arg(targetHost).arg(targetPort_)); }

    std::unique_ptr<tst::TempFolders> folders_;
    QTemporaryDir program_;
    QTemporaryDir work_;
    RoutingBuildConfig loopback_;
    std::unique_ptr<QHttpServer> target_;
    int targetPort_ = 0;
    std::unique_ptr<tst::LoopbackDns> dns_;
};

void TestConnectionE2e::initTestCase()
{
    // A skip raised in initTestCase() skips every test of the class, so a machine without one of
    // these tools reports skips and not failures.
    for (const char* tool : {"v2ray", "ss-server", "openssl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));

    loopback_.serviceDomain = QStringLiteral("service.e2e.test");
    loopback_.panelOriginIp = QStringLiteral("127.0.0.1");
    // The list constructor repeats the address, giving four loopback entries here and four in the
    // next list.
    loopback_.domesticDnsIps = QStringList(4, QStringLiteral("127.0.0.1"));
    loopback_.foreignDnsIps = QStringList(4, QStringLiteral("127.0.0.1"));

    target_ = std::make_unique<QHttpServer>();
    target_->route(QStringLiteral("/"), [] { return targetBody; });
    // Port 0 lets the system pick a free port, so parallel runs do not collide. A result of 0
    // means that listening failed, which the next check catches.
    targetPort_ = target_->listen(QHostAddress::LocalHost, 0);
    QVERIFY(targetPort_ > 0);
    dns_ = std::make_unique<tst::LoopbackDns>();
    QVERIFY(dns_->listen());

    // A self-signed certificate for the TLS node.
    QProcess openssl;
    // -nodes leaves the key without a passphrase, since nobody is there to type one when the
    // server loads it. The name in the certificate is the one the trojan link sends as its sni,
    // and both files land in work_, where startNode() looks for them.
    openssl.start(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
            "/CN=node.e2e.test", "-addext", "subjectAltName=DNS:node.e2e.test", "-keyout", work_.filePath("key.pem"),
            "-out", work_.filePath("cert.pem")});
    // This is also false when the program could not be started or ran past 20 seconds. A finished
    // run can still have failed, hence the separate look at the exit code.
    QVERIFY(openssl.waitForFinished(20000));
    QCOMPARE(openssl.exitCode(), 0);
}

void TestConnectionE2e::cleanupTestCase() { }

void TestConnectionE2e::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    folders_->routingBuild() = loopback_;
    // No core in the program's folders: Debian's v2ray is the core.
    folders_->locations().program = program_.path();
    folders_->locations().data = program_.filePath(QStringLiteral("data"));
}

void TestConnectionE2e::cleanup()
{
    // Ends this test's folders before init() constructs the next ones. The assignment in init()
    // alone would build the new object while the old one still existed.
    folders_.reset();
}

TestConnectionE2e::Engine TestConnectionE2e::makeEngine(ProcessRunner* runner)
{
    Engine e;
    // Narrowed to this test's folders: processes of other programs are not ours to see or end.
    e.rig = std::make_unique<tst::EngineRig>(QStringList {program_.path(), folders_->root()});
    // A null runner is passed on as it is. A runner given by the caller is held by pointer, so it
    // has to outlive the engine.
    e.service = std::make_unique<V2rayService>(e.rig->engineDependencies(runner));
    return e;
}

ServerNodePtr TestConnectionE2e::startNode(const QString& kind, bool right, tst::NodeProcess& server)
{
    // Only the link varies with `right`. The server configurations below spell out uuid and
    // "node-password" themselves, so a wrong credential always meets a correctly set up server.
    const QString id = right ? uuid : otherUuid;
    const QString password = right ? QStringLiteral("node-password") : QStringLiteral("wrong-password");
    const QString port = QString::number(server.port());
    QString link;
    bool started = false;
    if (kind == QStringLiteral("vmess-tcp") || kind == QStringLiteral("vmess-ws")) {
        // The one flag sets the transport on both sides: the server's streamSettings below and the
        // link's net and path. They have to agree, or even the right id would not connect.
        const bool ws = kind == QStringLiteral("vmess-ws");
        Json in {{"protocol", "vmess"},
            {"settings", Json {{"clients", Json::array({Json {{"id", json::toStd(uuid)}, {"alterId", 0}}})}}}};
        if (ws)
            in["streamSettings"] = Json {{"network", "ws"}, {"wsSettings", Json {{"path", "/ws"}}}};
        started = server.startV2ray(work_.path(), in, {targetHost}, dns_->port());
        Json share {{"v", "2"}, {"ps", "e2e vmess"}, {"add", "127.0.0.1"}, {"port", json::toStd(port)},
            {"id", json::toStd(id)}, {"aid", "0"}, {"net", ws ? "ws" : "tcp"}, {"type", "none"}, {"host", ""},
            {"path", ws ? "/ws" : ""}, {"tls", ""}};
        // This link form is the whole JSON object in standard base64, unlike the shadowsocks link,
        // where only the user part is encoded.
        link = QStringLiteral("vmess://") + base64(json::dump(share));
    } else if (kind == QStringLiteral("vless-tcp")) {
        started = server.startV2ray(work_.path(),
            Json {{"protocol", "vless"},
                {"settings",
                    Json {{"clients", Json::array({Json {{"id", json::toStd(uuid)}}})}, {"decryption", "none"}}}},
            {targetHost}, dns_->port());
        link = QStringLiteral("vless://%1@127.0.0.1:%2?encryption=none&type=tcp&security=none#e2e").arg(id, port);
    } else if (kind == QStringLiteral("trojan-tls")) {
        Json tls {{"certificates",
            Json::array({Json {{"certificateFile", json::toStd(work_.filePath("cert.pem"))},
                {"keyFile", json::toStd(work_.filePath("key.pem"))}}})}};
        started = server.startV2ray(work_.path(),
            Json {{"protocol", "trojan"},
                {"settings", Json {{"clients", Json::array({Json {{"password", "node-password"}}})}}},
                {"streamSettings", Json {{"network", "tcp"}, {"security", "tls"}, {"tlsSettings", tls}}}},
            {targetHost}, dns_->port());
        // The address is a bare IP, so sni supplies the certificate's name, and allowInsecure is
        // needed because no authority signed that certificate.
        link = QStringLiteral("trojan://%1@127.0.0.1:%2?allowInsecure=1&sni=node.e2e.test#e2e").arg(password, port);
    } else if (kind == QStringLiteral("shadowsocks")) {
        started = server.startShadowsocks(QStringLiteral("node-password"), dns_->port());
        // The user part is method:password in URL-safe base64 without padding, because +, / and =
        // have meanings of their own in a URL. For example, "aes-256-gcm:node-password" is 25
        // bytes, which encode to 36 characters, or 34 once the two = signs are dropped.
        const QString user
            = QString::fromLatin1(QStringLiteral("aes-256-gcm:%1")
                                      .arg(password)
                                      .toUtf8()
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        link = QStringLiteral("ss://%1@127.0.0.1:%2#e2e").arg(user, port);
    }
    // A kind that matches no branch also ends up here, with an empty link, and yields null. The
    // server's output is printed because the caller's check would only say that the node is null.
    if (!started)
        qWarning().noquote() << "node server did not start:" << server.output();
    const ServerNodeList nodes = ServerNode::parseFromContent(link);
    return started && nodes.size() == 1 ? nodes.first() : nullptr;
}

void TestConnectionE2e::nodeCarriesTraffic_data()
{
    // The values must match the strings startNode() compares with; the row titles are only for the
    // report.
    QTest::addColumn<QString>("kind");
    QTest::newRow("vmess tcp") << "vmess-tcp";
    QTest::newRow("vmess ws") << "vmess-ws";
    QTest::newRow("vless tcp") << "vless-tcp";
    QTest::newRow("trojan tls") << "trojan-tls";
    QTest::newRow("shadowsocks aes-256-gcm") << "shadowsocks";
}

void TestConnectionE2e::nodeCarriesTraffic()
{
    QFETCH(QString, kind);
    // Declared before the engine, so the server is still there when the engine is torn down, also
    // when a check returns early.
    tst::NodeProcess server;
    const ServerNodePtr node = startNode(kind, true, server);
    QVERIFY(node);
    Engine engine = makeEngine();
    UnifiedVpnService facade(*engine.service);

    QVERIFY(tst::await(facade.connect(node)));
    QVERIFY(tst::await(facade.isConnected()));
    // The ports and the process id are saved while connected, because the checks after the
    // disconnect need the old values: by then xrayProcessId() is expected to be 0.
    const int http = engine.service->httpPort();
    const int socks = engine.service->socksPort();
    const qint64 core = engine.service->xrayProcessId();
    QVERIFY(core > 0);
    auto state = StateFileSystemProxy::read(engine.rig->proxy().filePath());
    QVERIFY(state);
    QCOMPARE(state->proxyEnable, 1);
    QCOMPARE(state->proxyServer, QStringLiteral("127.0.0.1:%1").arg(http));

    const tst::Fetched viaHttp = tst::fetchThrough(http, targetUrl());
    QVERIFY2(viaHttp.error.isEmpty(), qPrintable(viaHttp.error + u' ' + server.output()));
    QCOMPARE(viaHttp.status, 200);
    QCOMPARE(viaHttp.body, targetBody);
    // The SOCKS port is a separate listener, so a working HTTP fetch says nothing about it.
    const tst::Fetched viaSocks = tst::fetchThrough(
        QNetworkProxy(QNetworkProxy::Socks5Proxy, QStringLiteral("127.0.0.1"), quint16(socks)), targetUrl());
    QVERIFY2(viaSocks.error.isEmpty(), qPrintable(viaSocks.error));
    QCOMPARE(viaSocks.body, targetBody);

    QVERIFY(tst::await(facade.disconnect()));
    QVERIFY(!tst::await(facade.isConnected()));
    QVERIFY(!tst::alive(core));
    QCOMPARE(engine.service->xrayProcessId(), 0);
    QCOMPARE(StateFileSystemProxy::read(engine.rig->proxy().filePath())->proxyEnable, 0);
    // Binding succeeds only once nothing listens there, which shows that the core gave up both
    // ports and did not merely drop out of the service's state.
    QVERIFY(PortFinder::canBindLoopback(http));
    QVERIFY(PortFinder::canBindLoopback(socks));
    // Nothing went to the connection log.
    QVERIFY(!QFileInfo::exists(connectionlog::path()));
}

void TestConnectionE2e::wrongCredentialFailsToFetch_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("vless, other user id") << "vless-tcp";
    QTest::newRow("trojan, wrong password") << "trojan-tls";
    QTest::newRow("shadowsocks, wrong password") << "shadowsocks";
}

void TestConnectionE2e::wrongCredentialFailsToFetch()
{
    QFETCH(QString, kind);
    tst::NodeProcess server;
    const ServerNodePtr node = startNode(kind, false, server);
    QVERIFY(node);
    Engine engine = makeEngine();

    // The core starts (it cannot know the credential is wrong), but no page comes through. A
    // shadowsocks server holds on to a client it does not know, so the fetch gives up early.
    QVERIFY(tst::await(engine.service->connect(node)));
    const tst::Fetched viaHttp = tst::fetchThrough(engine.service->httpPort(), targetUrl(), 1500);
    // A proxy may answer a failed request with a page and status of its own, so the test does not
    // ask for a particular error, only that neither the target's body nor a 200 arrives.
    QVERIFY(viaHttp.body != targetBody);
    QVERIFY(viaHttp.status != 200);
    QVERIFY(tst::await(engine.service->disconnect()));
}

void TestConnectionE2e::coreThatCannotStartFailsTheConnect()
{
    tst::NodeProcess server;
    // The credential is right and the server runs, which leaves the taken port as the only planned
    // cause of failure.
    const ServerNodePtr node = startNode(QStringLiteral("vless-tcp"), true, server);
    QVERIFY(node);
    // Takes the core's SOCKS port just before it runs.
    tst::PortTakingRunner runner;
    // The runner is declared first, so it outlives the engine that points to it.
    Engine engine = makeEngine(&runner);

    QVERIFY(!tst::await(engine.service->connect(node)));
    QVERIFY(!engine.service->connected());
    QCOMPARE(engine.service->xrayProcessId(), 0);
    // Never switched on.
    const auto state = StateFileSystemProxy::read(engine.rig->proxy().filePath());
    // The state must be readable even though nothing was switched on. The empty server address
    // tells "never enabled" apart from "enabled, then turned off again", which proxyEnable at 0
    // alone would not.
    QVERIFY(state);
    QCOMPARE(state->proxyEnable, 0);
    QVERIFY(state->proxyServer.isEmpty());
    const QString log = QString::fromUtf8(tst::readFile(connectionlog::path()));
    // Two entries are expected: the cause, that the core exited early, and the outcome, that the
    // connect returned false. The whole log is shown if the first is absent.
    QVERIFY2(log.contains(QStringLiteral("Xray exited before it accepted connections")), qPrintable(log));
    QVERIFY(log.contains(QStringLiteral("Xray connect returned false")));
}

// Runs the tests under a QCoreApplication, which gives them an event loop without needing a
// display.
QTEST_GUILESS_MAIN(TestConnectionE2e)
#include "tst_connection_e2e.moc"
