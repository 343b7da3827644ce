// Connection benchmark on loopback with Debian's v2ray as the core (not a test):
//  1. the client's own time from connect() to the core serving, beyond the prescribed pauses and
//     the core's own start to serving within the same connect (the engine's times of asking for
//     the core and of seeing it serve): each connect's own part against that start, the median
//     and range of the ratios (target <= 1.0x). Also with a 10,000-node subscription cache,
//     fetched before each connect as the shell does. Beside it, for reference, the same document
//     started by hand right after each connect.
//  2. 200 connect/disconnect cycles: growth of the client's resident memory, and no core left.
#include "core/log.h"
#include "engine/server_node.h"
#include "engine/singbox_service.h"
#include "engine/subscription_service.h"
#include "engine/v2ray_service.h"
#include "engine/xray_core_files.h"
#include "engine/xray_document.h"
#include "platform/folders.h"
#include "platform/packaged_cores.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_build_config.h"
#include "routing/rule_compiler.h"
#include "support/engine_rig.h"
#include "support/local_ports.h"
#include "support/test_helpers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace std::chrono_literals;

namespace {

qint64 residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(100);
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).trimmed() : QStringLiteral("unknown");
}

// The client's own parts of connects against the core's own starts beside them.
struct Pairs {
    QList<double> ownMs, coreMs, ratios;
    // The core's start within the connect just made; -1 when the engine did not record it.
    static double inConnectMs(const V2rayService& service)
    {
        const V2rayService::CoreStartTimes times = service.lastCoreStart();
        if (!times.spawned || !times.serving)
            return -1;
        return std::chrono::duration<double, std::milli>(*times.serving - *times.spawned).count();
    }
    void add(double connectMs, double coreStartMs)
    {
        ownMs << connectMs - coreStartMs;
        coreMs << coreStartMs;
        ratios << (connectMs - coreStartMs) / coreStartMs;
    }
    double ratio() const { return median(ratios); }
    void print(const char* what) const
    {
        std::printf("%s: own part median %.1f ms (%.1f-%.1f), core's own start median %.1f ms (%.1f-%.1f); "
                    "ratio median %.2fx (%.2fx-%.2fx, target <= 1.0x: %s)\n",
            what, median(ownMs), *std::min_element(ownMs.begin(), ownMs.end()),
            *std::max_element(ownMs.begin(), ownMs.end()), median(coreMs),
            *std::min_element(coreMs.begin(), coreMs.end()), *std::max_element(coreMs.begin(), coreMs.end()), ratio(),
            *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
            ratio() <= 1.0 ? "met" : "NOT met");
    }
};

// The core's own start: the same document started by hand, until both inbounds accept.
double coreStartMs(const QString& core, const QString& config, const QString& assets, int socks, int http)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("V2RAY_LOCATION_ASSET"), assets);
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(core, {QStringLiteral("-config"), config});
    process.waitForStarted(5000);
    while (!(accepts(http) && accepts(socks)) && timer.elapsed() < 5000)
        ;
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    process.kill();
    process.waitForFinished(3000);
    return ms;
}

ServerNodePtr node()
{
    ServerNode::Fields f;
    f.name = QStringLiteral("bench");
    f.server = QStringLiteral("127.0.0.1");
    f.port = tst::localPort();
    f.type = QStringLiteral("vless");
    f.uuid = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");
    return ServerNode::make(std::move(f));
}

int ourCores()
{
    // Children of this process that still run (the cores are our only children).
    int count = 0;
    const QString self = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] != "Z" && fields[1] == self.toLatin1())
            ++count;
    }
    return count;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The engine's and the core's console lines would drown the figures.
    applog::setSink([](const QString&) {});
    const QString core = QStandardPaths::findExecutable(QStringLiteral("v2ray"));
    if (core.isEmpty()) {
        std::printf("v2ray is not installed\n");
        return 1;
    }
    const int cycles = argc > 1 ? QByteArray(argv[1]).toInt() : 200;

    tst::TempFolders folders;
    QTemporaryDir program;
    folders.locations().program = program.path();
    folders.locations().data = program.filePath(QStringLiteral("data"));
    RoutingBuildConfig loopback {QStringLiteral("service.bench.test"), QStringLiteral("127.0.0.1"),
        QStringList(4, QStringLiteral("127.0.0.1")), QStringList(4, QStringLiteral("127.0.0.1"))};
    folders.routingBuild() = loopback;

    tst::EngineRig rig({folders.root(), program.path()});

    // The prescribed pauses are counted, not waited, so that what is left is the client's own time.
    std::chrono::milliseconds prescribed {0};
    V2rayService::Dependencies deps = rig.engineDependencies();
    deps.sleep = [&prescribed](std::chrono::milliseconds d) -> QCoro::Task<> {
        prescribed += d;
        co_return;
    };
    V2rayService service(deps);
    const ServerNodePtr target = node();

    // BENCH_PARTS=1: the time of each step of a connect on its own, ten runs each.
    if (qEnvironmentVariableIsSet("BENCH_PARTS")) {
        const auto time = [](const char* what, auto&& f) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < 10; ++i)
                f();
            std::printf("%-28s %.2f ms\n", what, double(t.nsecsElapsed()) / 1e7);
        };
        time("singbox disconnect", [&] { tst::await(rig.singbox().disconnect()); });
        time("killUnderFolders", [&] {
            tst::await(
                rig.processTable().killUnderFolders({"xray", "v2ray"}, {Folders::program(), Folders::appSupport()}));
        });
        time("proxy off", [&] { tst::await(rig.proxy().setProxy(false, 1)); });
        time("ensureBundled", [&] { tst::await(rig.geoData().ensureBundled()); });
        time("rulesDir+compile", [&] {
            (void)rig.geoData().rulesDir();
            (void)RuleCompiler(rig.routingStore().settings(), "127.0.0.1").xray();
        });
        time("xray lookup", [&] {
            (void)XrayCoreFiles::getDesktopXrayPath();
            XrayCoreFiles::ensureDesktopAssets();
        });
        time("packaged", [&] { (void)PackagedCores::find(); });
    }

    // 1. Start time.
    Pairs small, large, smallBeside, largeBeside;
    QList<double> connectMs;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = tst::await(service.connect(target)).ok();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double coreInConnect = Pairs::inConnectMs(service);
        const int socks = service.socksPort(), http = service.httpPort();
        tst::await(service.disconnect());
        if (!ok || coreInConnect < 0) {
            std::printf("connect failed (%s)\n", ok ? "no core start recorded" : "not connected");
            return 1;
        }
        // Rule files written less than two seconds ago are checked again at every connect (their
        // time stamps cannot tell a change yet); a real start finds them older.
        if (i == 0)
            tst::spin(2100);
        if (i < 3)
            continue; // warm-up: rule files installed, caches filled
        connectMs << ms;
        small.add(ms, coreInConnect);
        smallBeside.add(ms, coreStartMs(core, XrayDocument::configPath(), rig.geoData().rulesDir(), socks, http));
    }
    std::printf("connect to serving (pauses not waited): median %.1f ms; prescribed pauses skipped: %lld ms per "
                "connect\n",
        median(connectMs), qint64(prescribed.count() / 15));
    small.print("one node");
    smallBeside.print("one node, reference: the core started by hand after the connect");

    // The shell's connect with a 10,000-node subscription: the node list fetched from the cache
    // file, then the connect.
    {
        QByteArray lines;
        for (int i = 0; i < 10000; ++i) {
            const QByteArray json = R"({"v":"2","ps":"node )" + QByteArray::number(i)
                + R"(","add":"127.0.0.1","port":"443","id":"b831381d-6324-4d53-ad4f-8cda48b30811","aid":"0","net":"tcp","type":"none","host":"","path":"","tls":""})";
            lines += "vmess://" + json.toBase64() + "\r\n";
        }
        QFile cache(SubscriptionService::cachePath());
        if (!cache.open(QIODevice::WriteOnly) || !cache.write(lines.toBase64()))
            return 1;
    }
    prescribed = {};
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer timer;
        timer.start();
        SubscriptionService subscription;
        const qsizetype listed = tst::await(subscription.fetchNodes()).size();
        const bool ok = tst::await(service.connect(target)).ok();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        const double coreInConnect = Pairs::inConnectMs(service);
        const int socks = service.socksPort(), http = service.httpPort();
        tst::await(service.disconnect());
        if (!ok || listed != 10000 || coreInConnect < 0) {
            std::printf("connect with 10,000 nodes failed\n");
            return 1;
        }
        if (i < 3)
            continue;
        large.add(ms, coreInConnect);
        largeBeside.add(ms, coreStartMs(core, XrayDocument::configPath(), rig.geoData().rulesDir(), socks, http));
    }
    large.print("10,000-node list");
    largeBeside.print("10,000-node list, reference: the core started by hand after the connect");
    std::printf("load average %s\n", qPrintable(loadAverage()));

    // 2. Cycles.
    for (int i = 0; i < 5; ++i) {
        tst::await(service.connect(target));
        tst::await(service.disconnect());
    }
    tst::spin(100);
    const qint64 before = residentKb();
    int failures = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < cycles; ++i) {
        failures += !tst::await(service.connect(target)).ok();
        failures += !tst::await(service.disconnect());
    }
    tst::spin(200);
    const qint64 after = residentKb();
    std::printf(
        "%d connect/disconnect cycles in %.1f s, %d failed\n", cycles, double(timer.elapsed()) / 1000, failures);
    std::printf("resident memory: %lld kB before, %lld kB after, growth %lld kB (target < 5120 kB)\n", before, after,
        after - before);
    std::printf("cores left running: %d\n", ourCores());

    const bool met = small.ratio() <= 1.0 && large.ratio() <= 1.0;
    std::printf("client's own time targets: %s\n", met ? "met" : "NOT met");
    return failures == 0 && met ? 0 : 1;
}
