// The routing screens against a live connection, on 127.0.0.1 only: Debian's v2ray plays the node's
// server and runs the program's own document as the client core, and a local page is fetched
// through the local HTTP port. The target's name is known to the node side's hosts table and, for
// the client core, to a loopback resolver that only its direct-list queries reach.
#include "core/json.h"
#include "engine/server_node.h"
#include "engine/v2ray_service.h"
#include "l10n/locale_controller.h"
#include "platform/folders.h"
#include "platform/preferences.h"
#include "routing/routing_build_config.h"
#include "routing/routing_store.h"
#include "support/engine_rig.h"
#include "support/local_ports.h"
#include "support/loopback_dns.h"
#include "support/node_server.h"
#include "support/proxy_fetch.h"
#include "support/screen_rig.h"
#include "support/test_helpers.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/page_transition.h"
#include "ui/kit/snack_bar_host.h"
#include "ui/screens/routing/custom_rules_controller.h"
#include "ui/screens/routing/custom_rules_screen.h"
#include "ui/screens/routing/routing_row.h"
#include "ui/screens/routing/routing_settings_screen.h"
#include "ui/widgets/dialog_frame.h"
#include "ui/widgets/icon_button.h"
#include "ui/widgets/toggle_switch.h"

#include <QDir>
#include <QEventLoop>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>

namespace {

const QString targetHost = QStringLiteral("e2e-target.test");
const QByteArray targetBody = "target says hello";
// The client core's domestic resolver: a loopback address of its own, so that nothing else on
// the machine answers there.
const QString clientResolver = QStringLiteral("127.0.83.1");

// The body of the target page fetched through the local HTTP port; empty when none came.
QByteArray fetch(int httpPort, const QUrl& url, int limitMs = 4000)
{
    const tst::Fetched got = tst::fetchThrough(httpPort, url, limitMs);
    return got.error.isEmpty() ? got.body : QByteArray();
}

QStringList texts(const QList<CustomEntry>& entries)
{
    QStringList out;
    for (const CustomEntry& e : entries)
        out << e.text();
    return out;
}

} // namespace

class TestRoutingScreensE2e : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void modeSwitchReconnectsWithTheNewDocument();
    void pasteSummaryAndCountAfterBack();
    void directListEntryBypassesTheNode();
    void undoAfterThePageClosedBringsTheEntryBack();
    void tunThatCannotStartSaysWhyAndKeepsTheConnection_data();
    void tunThatCannotStartSaysWhyAndKeepsTheConnection();

private:
    RoutingScreenServices services() const
    {
        return {&engineRig_->routingStore(), &engineRig_->geoData(), engine_.get()};
    }
    QUrl targetUrl() const { return QUrl(QStringLiteral("http://%1:%2/").arg(targetHost).arg(targetPort_)); }
    // Connects the engine to the node and waits until a page comes through it.
    void connectEngine();
    DialogFrame* dialog(const QString& name);

    QTemporaryDir program_;
    QTemporaryDir work_;
    std::unique_ptr<QHttpServer> target_;
    int targetPort_ = 0;
    std::unique_ptr<tst::LoopbackDns> nodeDns_;
    std::unique_ptr<tst::ScreenRig> rig_;
    std::unique_ptr<tst::EngineRig> engineRig_;
    std::unique_ptr<V2rayService> engine_;
    std::unique_ptr<tst::VmessNodeServer> server_;
};

void TestRoutingScreensE2e::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("v2ray")).isEmpty())
        QSKIP("v2ray is not installed");
    target_ = std::make_unique<QHttpServer>();
    target_->route(QStringLiteral("/"), [] { return targetBody; });
    targetPort_ = target_->listen(QHostAddress::LocalHost, 0);
    QVERIFY(targetPort_ > 0);
    nodeDns_ = std::make_unique<tst::LoopbackDns>();
    QVERIFY(nodeDns_->listen(QHostAddress::LocalHost, 0));
}

void TestRoutingScreensE2e::init()
{
    rig_ = std::make_unique<tst::ScreenRig>();
    tst::await(LocaleController::setCode(QStringLiteral("zh")));
    RoutingBuildConfig& build = rig_->folders().routingBuild();
    build.serviceDomain = QStringLiteral("service.e2e.test");
    build.panelOriginIp = QStringLiteral("127.0.0.1");
    build.domesticDnsIps = QStringList(4, clientResolver);
    build.foreignDnsIps = QStringList(4, QStringLiteral("127.0.0.1"));
    // No core in the program's folders: Debian's v2ray is the core.
    rig_->folders().locations().program = program_.path();
    rig_->folders().locations().data = program_.filePath(QStringLiteral("data"));
    engineRig_ = std::make_unique<tst::EngineRig>(QStringList {program_.path(), rig_->folders().root()});
    engine_ = std::make_unique<V2rayService>(engineRig_->engineDependencies());
    server_ = std::make_unique<tst::VmessNodeServer>(work_.path());
    QVERIFY(server_->start({targetHost}, nodeDns_->port()));
}

void TestRoutingScreensE2e::cleanup()
{
    if (engine_)
        tst::await(engine_->disconnect());
    // The pages go while the engine and store they were given still exist: leaving an edited list
    // hands the change to the engine.
    if (rig_) {
        rig_->show(new QWidget);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig_->settle();
    }
    // That hand-over is a reconnect, a real one when the first disconnect left a core that had not
    // ended yet: it holds the engine's lock, so this waits for it before the engine goes.
    if (engine_)
        tst::await(engine_->disconnect());
    server_.reset();
    engine_.reset();
    engineRig_.reset();
    rig_.reset();
}

void TestRoutingScreensE2e::connectEngine()
{
    const ServerNodePtr node = server_->node(QStringLiteral("e2e vmess"));
    QVERIFY(node);
    QVERIFY(tst::await(engine_->connect(node)));
    QCOMPARE(fetch(engine_->httpPort(), targetUrl()), targetBody);
}

DialogFrame* TestRoutingScreensE2e::dialog(const QString& name)
{
    DialogFrame* frame = nullptr;
    tst::waitFor([&] {
        frame = qobject_cast<DialogFrame*>(rig_->overlays().topContent());
        return frame && frame->objectName() == name;
    });
    return frame && frame->objectName() == name ? frame : nullptr;
}

void TestRoutingScreensE2e::modeSwitchReconnectsWithTheNewDocument()
{
    connectEngine();
    const QString document = QDir(Folders::appSupport()).filePath(QStringLiteral("bin/config.json"));
    QVERIFY(tst::readFile(document).contains("ext:geoip-cn-private.dat:cn"));
    auto* page = rig_->show(new RoutingSettingsScreen(services()));
    QSignalSpy status(engine_.get(), &V2rayService::statusStream);
    page->findChild<RoutingRow*>(QStringLiteral("routing-mode-global"))->activate();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 20000);
    QCOMPARE(status.at(0).at(0).toBool(), false);
    QCOMPARE(status.at(1).at(0).toBool(), true);
    const RoutingSettings stored
        = RoutingSettings::decode(Preferences::instance().getString(RoutingStore::settingsKey).value_or(QString()));
    QCOMPARE(stored.direction(), RoutingDirection::global);
    // Global mode routes no Chinese sites direct.
    QVERIFY(!tst::readFile(document).contains("ext:geoip-cn-private.dat:cn"));
    QCOMPARE(fetch(engine_->httpPort(), targetUrl()), targetBody);
    QVERIFY(!rig_->snackBars().isShowing());
}

void TestRoutingScreensE2e::pasteSummaryAndCountAfterBack()
{
    tst::await(engineRig_->routingStore().load());
    tst::await(engineRig_->routingStore().addEntries(
        {CustomEntry(QStringLiteral("example.com"), EntryKind::domainSuffix, RuleAction::direct)}));
    connectEngine();
    rig_->show(new QWidget);
    auto* settings = new RoutingSettingsScreen(services());
    (void)rig_->navigator().push(settings, PageTransition::none());
    QTRY_COMPARE(rig_->navigator().currentPage(), settings);
    auto* directRow = settings->findChild<RoutingRow*>(QStringLiteral("routing-list-direct"));
    QCOMPARE(directRow->subtitle(), "这些网站用本机网络直连 · 1 条");
    directRow->activate();
    CustomRulesScreen* editor = nullptr;
    QTRY_VERIFY((editor = qobject_cast<CustomRulesScreen*>(rig_->navigator().currentPage())));
    rig_->settle();
    QSignalSpy status(engine_.get(), &V2rayService::statusStream);
    editor->findChild<TvTap*>(QStringLiteral("rules-add"))->activate();
    DialogFrame* frame = dialog(QStringLiteral("rules-add-dialog"));
    QVERIFY(frame);
    frame->findChild<QPlainTextEdit*>()->setPlainText(
        QStringLiteral("a.example.org\nb.example.org\nexample.com\nbad name\nc.example.org\nx..y"));
    frame->actions().last()->activate();
    QTRY_VERIFY(rig_->snackBars().isShowing());
    QCOMPARE(rig_->snackBars().currentText(),
        "新增 3 条，重复 1 条，格式错误 2 条：第 4 行：不是有效的域名或 IP：bad name; 第 6 行：不是有效的域名或 "
        "IP：x..y");
    // The change reaches the connection.
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 20000);
    QCOMPARE(status.at(1).at(0).toBool(), true);
    QVERIFY(rig_->navigator().maybePop());
    QTRY_COMPARE(rig_->navigator().currentPage(), settings);
    QTRY_COMPARE(directRow->subtitle(), "这些网站用本机网络直连 · 4 条");
}

void TestRoutingScreensE2e::directListEntryBypassesTheNode()
{
    // The client core asks its encrypted resolver first: that one takes the connection and never
    // answers, so that the core turns to the plain one after its wait (a refused connection
    // would end the lookup).
    tst::LoopbackDns clientDns;
    QTcpServer silentDoh;
    QList<QTcpSocket*> held;
    QObject::connect(&silentDoh, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = silentDoh.nextPendingConnection())
            held << s;
    });
    if (!clientDns.listen(QHostAddress(clientResolver), 53) || !silentDoh.listen(QHostAddress(clientResolver), 443))
        QSKIP("cannot listen on ports 53 and 443 of a loopback address here");
    connectEngine();
    auto* editor = rig_->show(new CustomRulesScreen(RuleAction::direct, services()));
    server_->pause();
    // Through the node only: with the node gone nothing comes.
    QCOMPARE(fetch(engine_->httpPort(), targetUrl(), 1500), QByteArray());

    QSignalSpy status(engine_.get(), &V2rayService::statusStream);
    tst::await(editor->controller().add(targetHost));
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 20000);
    QCOMPARE(status.at(1).at(0).toBool(), true);
    QCOMPARE(fetch(engine_->httpPort(), targetUrl(), 20000), targetBody);
    QVERIFY(clientDns.questions() > 0);

    status.clear();
    const CustomEntry added = editor->controller().items().first();
    editor->findChild<RoutingRow*>(QStringLiteral("rules-entry-") + added.key())->findChild<IconButton*>()->activate();
    QTRY_COMPARE_WITH_TIMEOUT(status.size(), 2, 20000);
    QCOMPARE(status.at(1).at(0).toBool(), true);
    QCOMPARE(fetch(engine_->httpPort(), targetUrl(), 1500), QByteArray());
}

void TestRoutingScreensE2e::undoAfterThePageClosedBringsTheEntryBack()
{
    RoutingStore& store = engineRig_->routingStore();
    tst::await(store.load());
    tst::await(store.addEntries(
        {CustomEntry(QStringLiteral("keep.example"), EntryKind::domainSuffix, RuleAction::direct, false)}));
    connectEngine();
    rig_->show(new QWidget);
    auto* editor = new CustomRulesScreen(RuleAction::direct, services());
    (void)rig_->navigator().push(editor, PageTransition::none());
    QTRY_COMPARE(rig_->navigator().currentPage(), editor);
    const CustomEntry entry = editor->controller().items().first();
    editor->findChild<RoutingRow*>(QStringLiteral("rules-entry-") + entry.key())->findChild<IconButton*>()->activate();
    QTRY_VERIFY(rig_->snackBars().isShowing());
    QCOMPARE(rig_->snackBars().currentText(), "已删除 keep.example");
    QVERIFY(store.settings().liveEntries().isEmpty());
    QPointer<CustomRulesScreen> gone(editor);
    QVERIFY(rig_->navigator().pop());
    QTRY_VERIFY(!gone);
    // The editor has gone; its undo has not.
    QCOMPARE(rig_->snackBars().currentActionLabel(), "撤销");
    QVERIFY(rig_->snackBars().triggerAction());
    QTRY_COMPARE(texts(store.settings().liveEntries()), QStringList {"keep.example"});
    QVERIFY(store.settings().liveEntries().first().enabled());
    // And the connection follows it: the entry, now on, is in the running core's document.
    const QString document = QDir(Folders::appSupport()).filePath(QStringLiteral("bin/config.json"));
    QTRY_VERIFY_WITH_TIMEOUT(tst::readFile(document).contains("keep.example") && engine_->connected(), 20000);
    // The reconnects of the delete, the page's closing and the undo may still follow each other.
    QTRY_COMPARE_WITH_TIMEOUT(fetch(engine_->httpPort(), targetUrl()), targetBody, 20000);
}

void TestRoutingScreensE2e::tunThatCannotStartSaysWhyAndKeepsTheConnection_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("said");
    QTest::newRow("zh") << "zh"
                        << "无法开启 TUN 模式：未找到 TUN 模式所需的 sing-box 程序。已恢复系统代理模式的连接";
    QTest::newRow("en") << "en"
                        << "Cannot turn TUN mode on: sing-box, which TUN mode needs, was not found. The connection is "
                           "back in system proxy mode";
}

void TestRoutingScreensE2e::tunThatCannotStartSaysWhyAndKeepsTheConnection()
{
    QFETCH(QString, language);
    QFETCH(QString, said);
    tst::await(LocaleController::setCode(language));
    connectEngine();
    auto* page = rig_->show(new RoutingSettingsScreen(services()));
    auto* toggle = page->findChild<ToggleSwitch*>(QStringLiteral("routing-tun-switch"));
    QSignalSpy status(engine_.get(), &V2rayService::statusStream);
    // No TUN core here: TUN mode cannot start, and the connection comes back in the mode before.
    page->findChild<RoutingRow*>(QStringLiteral("routing-tun"))->activate();
    QTRY_VERIFY_WITH_TIMEOUT(rig_->snackBars().isShowing(), 30000);
    QCOMPARE(rig_->snackBars().currentText(), said);
    QVERIFY(engine_->connected());
    QVERIFY(!engine_->tunEnabled());
    QVERIFY(!toggle->isChecked());
    QCOMPARE(Preferences::instance().getBool(QString::fromLatin1(V2rayService::tunPreferenceKey)),
        std::optional<bool>(false));
    QCOMPARE(fetch(engine_->httpPort(), targetUrl()), targetBody);
    QTRY_VERIFY(!status.isEmpty() && status.last().at(0).toBool());
}

QTEST_MAIN(TestRoutingScreensE2e)
#include "tst_routing_screens_e2e.moc"
