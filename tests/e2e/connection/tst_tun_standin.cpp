// The TUN road on this system for real: the engine in TUN mode writes the sing-box document and
// the POSIX supervisor, starts it, and the supervisor runs a stand-in core script (sing-box is not
// packaged here). Disconnect ends the supervisor and the core through the stop flag.
#include "engine/server_node.h"
#include "engine/singbox_service.h"
#include "engine/v2ray_service.h"
#include "platform/state_file_system_proxy.h"
#include "support/engine_rig.h"
#include "support/proc_processes.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// Logs what sing-box logs once it runs, into the log beside its document, and stays.
const char* standInCore = R"sh(#!/bin/sh
dir=$(dirname -- "$3")
echo "$$" >> "$dir/core-pids.txt"
echo "+0800 INFO sing-box started (0.01s)" >> "$dir/singbox-output.log"
while :; do sleep 0.05; done
)sh";

ServerNodePtr node()
{
    ServerNode::Fields f;
    f.name = QStringLiteral("TUN node");
    f.server = QStringLiteral("127.0.0.1");
    f.port = 443;
    f.type = QStringLiteral("vless");
    f.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    return ServerNode::make(std::move(f));
}

} // namespace

class TestTunStandIn : public QObject {
    Q_OBJECT

private slots:
    void connectAndDisconnectInTunMode();
};

void TestTunStandIn::connectAndDisconnectInTunMode()
{
    tst::TempFolders folders;
    QTemporaryDir program;
    folders.locations().program = program.path();
    folders.locations().data = program.filePath(QStringLiteral("data"));
    const QString support = folders.appSupport();
    const QString core = support + QStringLiteral("/bin/") + SingboxService::coreFileName();
    QVERIFY(tst::writeFile(core, standInCore));
    QFile::setPermissions(core, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    tst::EngineRig rig({folders.root()});
    SingboxService& singbox = rig.singbox();
    StateFileSystemProxy& proxy = rig.proxy();
    V2rayService service(rig.engineDependencies());
    QSignalSpy spy(&service, &V2rayService::statusStream);
    const QString script = QDir(support).filePath(QStringLiteral("runner.sh"));

    tst::await(service.setTunEnabled(true));
    QVERIFY(tst::await(service.connect(node())));
    QVERIFY(singbox.running());
    QVERIFY(!tst::processesWithArgument(script).isEmpty());
    QVERIFY(tst::waitFor([&] { return QFileInfo::exists(support + QStringLiteral("/core-pids.txt")); }));
    const qint64 corePid = tst::readFile(support + QStringLiteral("/core-pids.txt")).trimmed().toLongLong();
    QVERIFY(tst::alive(corePid));
    // The document the core was given.
    const auto doc = json::parse(QByteArrayView(tst::readFile(SingboxService::configPath())));
    QVERIFY(doc);
    QCOMPARE((*doc)["inbounds"][2]["listen_port"].get<int>(), service.httpPort());
    // TUN mode leaves the system proxy off.
    QCOMPARE(StateFileSystemProxy::read(proxy.filePath())->proxyEnable, 0);

    QVERIFY(tst::await(service.disconnect()));
    QVERIFY(!singbox.running());
    QVERIFY(tst::waitFor([&] { return tst::processesWithArgument(script).isEmpty() && !tst::alive(corePid); }));
    QVERIFY(tst::waitFor([&] { return !QFileInfo::exists(support + QStringLiteral("/config.stop")); }));
    QTRY_COMPARE(spy.size(), 3);
    QCOMPARE(spy.at(1).at(0).toBool(), true);
    QCOMPARE(spy.at(2).at(0).toBool(), false);

    for (qint64 pid : tst::processesWithArgument(script))
        ::kill(pid_t(pid), SIGKILL);
    if (tst::alive(corePid))
        ::kill(pid_t(corePid), SIGKILL);
}

QTEST_GUILESS_MAIN(TestTunStandIn)
#include "tst_tun_standin.moc"
