// The TUN connection against recording fakes: tasklist, taskkill and powershell are recorded and
// scripted; no core and no supervisor run.
#include "core/async.h"
#include "engine/server_node.h"
#include "engine/singbox_service.h"
#include "platform/elevated_supervisor.h"
#include "platform/os_name.h"
#include "platform/preferences.h"
#include "platform/process_table.h"
#include "platform/win_commands.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "support/recording_process_runner.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <optional>

using namespace std::chrono_literals;

namespace {

// Stands in for the service's delay, so polling loops run through without real time passing. The
// co_return is what makes this function a coroutine; it finishes at once.
QCoro::Task<> noWait(std::chrono::milliseconds)
{
    co_return;
}

// The uuid field carries the trojan password here. That secret ends up in the written document,
// which is why the start test looks at file permissions.
ServerNodePtr trojanNode()
{
    ServerNode::Fields f;
    f.name = QStringLiteral("东京 02");
    f.server = QStringLiteral("jp.example.com");
    f.port = 443;
    f.type = QStringLiteral("trojan");
    f.uuid = QStringLiteral("secret-password");
    return ServerNode::make(std::move(f));
}

// A SingboxService with its surroundings, rebuilt for each test or data row. The service holds
// plain pointers to table, supervisor, geo and store, so it is declared after them and destroyed
// before them; runner comes ahead of the two objects that refer to it. The lambdas set in the
// constructor capture this, so a Rig has to stay where it was built.
struct Rig {
    tst::TempFolders folders;
    QTemporaryDir programDir;
    tst::RecordingProcessRunner runner;
    CommandProcessTable table {runner};
    PowerShellSupervisor supervisor {runner};
    std::unique_ptr<GeoDataManager> geo;
    std::unique_ptr<RoutingStore> store;
    std::unique_ptr<SingboxService> service;
    QStringList logged;
    // Returned by the injected random source. The interface name ends in 1000 plus this value, so
    // 4321 gives velor_tun_5321.
    int random = 4321;

    // What tasklist reports at its n-th run (from 0).
    std::function<bool(int)> running = [](int) { return false; };
    // Counts tasklist runs over the life of the Rig, not per connect. Set it back to 0 when a
    // second connect should see the same sequence.
    int tasklistRuns = 0;
    // Exit code of the fake elevated start; anything but 0 also produces the cancel message.
    int elevationExitCode = 0;
    // Written to the log when the supervisor is started.
    QByteArray logOnStart;

    // The temporary paths are set first, so the objects built afterwards work inside them. The
    // data folder lies below the program folder, which is why the asset rows use paths beginning
    // with data/.
    Rig()
    {
        folders.locations().program = programDir.path();
        folders.locations().data = programDir.filePath(QStringLiteral("data"));
        GeoDataManager::Options options;
        // The macro must expand to a string literal, since it is joined with the text after it at
        // compile time.
        options.assetFolder = QStringLiteral(QUORVI_BUILD_DATA_DIR "/assets/rules");
        geo = std::make_unique<GeoDataManager>(options);
        store = std::make_unique<RoutingStore>(&Preferences::instance());
        // The order follows the Dependencies aggregate: process table, supervisor, geo data,
        // routing store, delay, random source and log sink. The Rig keeps ownership of the first
        // four.
        service = std::make_unique<SingboxService>(SingboxService::Dependencies {&table, &supervisor, geo.get(),
            store.get(), noWait, [this] { return random; }, [this](const QString& text) { logged << text; }});
        // Answers commands at the moment they run, so tests may still change running,
        // elevationExitCode or logOnStart after the Rig is built.
        runner.setScript([this](const tst::RecordingProcessRunner::Call& call) -> tst::RecordingProcessRunner::Reply {
            // Both replies exit with 0, so the service can tell a running core only from the
            // output text. The counter is raised after use, which makes the first run n = 0.
            if (call.program == QStringLiteral("tasklist"))
                return {tst::exited(0,
                            running(tasklistRuns++) ? QStringLiteral("sing-box.exe  4242 Console  1  20,000 K")
                                                    : QStringLiteral("INFO: No tasks are running.")),
                    false};
            // Recognises the elevated start by its second argument. value(1) gives an empty string
            // when there are fewer arguments, so other powershell calls fall through to the plain
            // success at the end.
            if (call.program == QStringLiteral("powershell")
                && call.arguments.value(1).startsWith(QStringLiteral("Start-Process powershell"))) {
                // The log is written during the start because the service removes an old log
                // beforehand; a file placed earlier by the test would be gone by now.
                if (!logOnStart.isEmpty())
                    tst::writeFile(SingboxService::logPath(), logOnStart);
                return {tst::exited(elevationExitCode, {},
                            elevationExitCode ? QStringLiteral("The operation was canceled by the user.") : QString()),
                    false};
            }
            // Whatever else is run, taskkill included, succeeds without output and without
            // changing what tasklist reports.
            return {tst::exited(0), false};
        });
    }

    ~Rig() { }

    QString support(const QString& name) const { return QDir::toNativeSeparators(folders.appSupport() + u'/' + name); }
    QString program(const QString& name) const { return programDir.filePath(name); }
    // Only the file's presence matters, not its content. A failing QVERIFY returns from place()
    // alone: the test is marked failed but the caller runs on.
    void place(const QString& path) { QVERIFY(tst::writeFile(path, "binary")); }
    static QString core() { return SingboxService::coreFileName(); }

    // Built with the same wincmd helper and joined with spaces, to match a recorded line exactly.
    // Counting this line tells how often elevation was asked for.
    QString elevationLine() const
    {
        const auto c = wincmd::elevatedScript(support(QStringLiteral("runner.ps1")));
        return c.program + u' ' + c.arguments.join(u' ');
    }
    QStringList lines() const { return runner.lines(); }
    int count(const QString& line) const { return int(lines().count(line)); }
    static QString tasklist() { return QStringLiteral("tasklist /FI IMAGENAME eq sing-box.exe /NH"); }
};

} // namespace

// The tests run the service against a fresh Rig and judge it by four traces: recorded commands,
// files in the support folder, console lines, and the messages handed to the log sink. Command
// order and counts are compared exactly in several places, so an extra tasklist call in the
// service will fail them.
class TestSingboxService : public QObject {
    Q_OBJECT

private slots:
    void ensureAssets_data();
    void ensureAssets();
    void startWritesTheScriptAndAsksForElevation();
    void connectOutcomes_data();
    void connectOutcomes();
    void runningInstanceIsReloaded();
    void failedStartPrintsTheLogTail();
    void stopWhenNothingRuns();
    void stopSequence_data();
    void stopSequence();
    void supervisorLeftFromAFailedStartIsStopped();
    void serviceClosedWhileStoppingIsLeftAlone();
    void documentShape();
};

// An empty line column means the console is not checked for that row.
void TestSingboxService::ensureAssets_data()
{
    QTest::addColumn<QStringList>("present"); // relative to the program folder, or support:…
    QTest::addColumn<QStringList>("expected"); // files that must exist afterwards
    QTest::addColumn<QStringList>("absent");
    QTest::addColumn<QString>("line");

    const QString bundle = QStringLiteral("data/assets/bin/") + QString::fromLatin1(platform::osName());
    const QString core = SingboxService::coreFileName();
    // The bundle holds a core too, but the one beside the program wins, so no core may appear in
    // support. The driver comes from data/xray-bin in this row.
    QTest::newRow("core beside the program: only the driver is copied next to it")
        << QStringList {"bin/" + core, "data/xray-bin/wintun.dll", bundle + "/" + core}
        << QStringList {"bin/wintun.dll"} << QStringList {"support:bin/" + core} << QString();
    // A core already in support ends the work early: the bundle's driver is not copied even though
    // it is available and missing in support.
    QTest::newRow("core already in support: nothing is copied, not even the driver")
        << QStringList {"support:bin/" + core, bundle + "/" + core, bundle + "/wintun.dll"} << QStringList {}
        << QStringList {"support:bin/wintun.dll"} << "[SingboxService] sing-box.exe already exists, skipping copy";
    QTest::newRow("copied from the asset bundle")
        << QStringList {bundle + "/" + core, bundle + "/wintun.dll"}
        << QStringList {"support:bin/" + core, "support:bin/wintun.dll"} << QStringList {} << QString();
    // A missing source is reported on the console only; the call itself still completes.
    QTest::newRow("no source") << QStringList {} << QStringList {} << QStringList {"support:bin/" + core}
                               << "[SingboxService] sing-box.exe source not found; skipping copy";
}

void TestSingboxService::ensureAssets()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    QFETCH(QString, line);

    Rig rig;
    // The prefix "support:" has 8 characters, so mid(8) leaves the rest: support:bin/x becomes
    // bin/x in the support folder. Other paths are taken relative to the program folder.
    const auto resolve = [&](const QString& p) {
        return p.startsWith(QStringLiteral("support:")) ? rig.folders.appSupport() + u'/' + p.mid(8) : rig.program(p);
    };
    for (const QString& p : present)
        rig.place(resolve(p));
    tst::LogCapture console;
    tst::await(rig.service->ensureAssets());
    for (const QString& p : expected)
        QVERIFY2(QFileInfo(resolve(p)).isFile(), qPrintable(p));
    for (const QString& p : absent)
        QVERIFY2(!QFileInfo::exists(resolve(p)), qPrintable(p));
    if (!line.isEmpty())
        QVERIFY(console.lines().contains(line));
}

// A first start from leftovers of an earlier one: stale files must go, a new script must be
// written, and elevation must be asked for exactly once.
void TestSingboxService::startWritesTheScriptAndAsksForElevation()
{
    Rig rig;
    rig.place(rig.program(QStringLiteral("bin/") + Rig::core()));
    // Old flags and an old log must not steer or confirm this start.
    QVERIFY(tst::writeFile(rig.support(QStringLiteral("config.stop")), {}));
    QVERIFY(tst::writeFile(rig.support(QStringLiteral("config.reload")), {}));
    // This stale text looks like the success mark the service searches for, so keeping the file
    // could confirm a start that did not happen.
    QVERIFY(tst::writeFile(SingboxService::logPath(), "sing-box started\n"));
    // n counts from 0, so the first three tasklist runs find nothing and the fourth is the first
    // hit.
    rig.running = [](int n) { return n >= 3; }; // found at the first check after the start

    // The first port is the local HTTP port and the second the SOCKS port; documentShape shows
    // both in the document.
    QVERIFY(tst::await(rig.service->connectWithTun(trojanNode(), 10809, 10808)));
    QVERIFY(rig.service->running());
    QCOMPARE(rig.count(rig.elevationLine()), 1);
    QVERIFY(!QFileInfo::exists(rig.support(QStringLiteral("config.stop"))));
    QVERIFY(!QFileInfo::exists(rig.support(QStringLiteral("config.reload"))));
    // No new log appears because logOnStart is empty, so this start is confirmed by the process
    // table alone.
    QVERIFY(!QFileInfo::exists(SingboxService::logPath()));

    const QByteArray script = tst::readFile(rig.support(QStringLiteral("runner.ps1")));
    // The expected script comes from the supervisor's own generator. This checks that the service
    // passes the right paths, in the order core, document, log, support folder, not what the
    // script says.
    supervisor::Files files {QDir::toNativeSeparators(rig.program(QStringLiteral("bin/") + Rig::core())),
        SingboxService::configPath(), SingboxService::logPath(), QDir::toNativeSeparators(rig.folders.appSupport())};
    QCOMPARE(script, rig.supervisor.script(files));
    // Masking with ReadOther and comparing with an empty set demands that other users cannot read
    // the file; the remaining permission bits are left open.
    QCOMPARE(QFile::permissions(rig.support(QStringLiteral("runner.ps1"))) & QFileDevice::ReadOther,
        QFileDevice::Permissions());
    QCOMPARE(QFile::permissions(SingboxService::configPath()) & QFileDevice::ReadOther, QFileDevice::Permissions());
    QVERIFY(rig.logged.isEmpty());
}

// The logged column holds the messages given to the log sink, which are separate from the console
// lines.
void TestSingboxService::connectOutcomes_data()
{
    QTest::addColumn<bool>("core");
    QTest::addColumn<int>("elevationExit");
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<ConnectOutcome::Failure>("failure");
    QTest::addColumn<QStringList>("logged");
    using Failure = ConnectOutcome::Failure;

    // tasklist reports no process throughout this row, so the started text in the log must be
    // enough for success.
    QTest::newRow("started, told by the log")
        << true << 0 << QByteArray("+0800 INFO sing-box started (0.12s)\n") << Failure::none << QStringList {};
    QTest::newRow("elevation refused") << true << 1 << QByteArray() << Failure::elevationRefused
                                       << QStringList {"sing-box UAC start was denied or failed"};
    // Elevation succeeds, but neither the log nor tasklist shows a core, so the checks run out.
    QTest::newRow("never seen running") << true << 0 << QByteArray() << Failure::tunNotStarted
                                        << QStringList {"sing-box did not stay running after start"};
    QTest::newRow("no core") << false << 0 << QByteArray() << Failure::tunCoreMissing
                             << QStringList {"sing-box.exe not found in bin, data\\xray-bin, or app support"};
}

void TestSingboxService::connectOutcomes()
{
    QFETCH(bool, core);
    QFETCH(int, elevationExit);
    QFETCH(QByteArray, log);
    QFETCH(ConnectOutcome::Failure, failure);
    QFETCH(QStringList, logged);
    // The service must report running exactly when the outcome carries no failure.
    const bool expected = failure == ConnectOutcome::Failure::none;

    Rig rig;
    // The core is placed in the support folder here, so these rows also cover the lookup there;
    // the other connect tests place it beside the program.
    if (core)
        rig.place(rig.folders.appSupport() + QStringLiteral("/bin/") + Rig::core());
    rig.elevationExitCode = elevationExit;
    rig.logOnStart = log;
    tst::LogCapture console;

    QCOMPARE(tst::await(rig.service->connectWithTun(trojanNode(), 10809, 10808)).failure(), failure);
    QCOMPARE(rig.service->running(), expected);
    QCOMPARE(rig.logged, logged);
    // The document is written before the core is looked up.
    QVERIFY(QFileInfo(SingboxService::configPath()).isFile());
    // The detailed PowerShell text goes to the console, while the log sink gets only the short
    // message from the row.
    if (elevationExit)
        QVERIFY(console.lines().contains(
            "[SingboxService] PowerShell runner error: The operation was canceled by the user."));
}

// With a core already running, connecting must write the reload flag instead of starting a second
// supervisor. The exact command list proves it: two tasklist runs and nothing else, so the user
// sees no elevation prompt.
void TestSingboxService::runningInstanceIsReloaded()
{
    Rig rig;
    rig.place(rig.program(QStringLiteral("bin/") + Rig::core()));
    rig.running = [](int) { return true; };
    tst::LogCapture console;
    QVERIFY(tst::await(rig.service->connectWithTun(trojanNode(), 10809, 10808)));
    QVERIFY(console.lines().contains("[SingboxService] Detected running instance, will create reload signal"));
    QVERIFY(QFileInfo::exists(rig.support(QStringLiteral("config.reload"))));
    QCOMPARE(rig.count(rig.elevationLine()), 0);
    QCOMPARE(rig.lines(), (QStringList {Rig::tasklist(), Rig::tasklist()}));
}

void TestSingboxService::failedStartPrintsTheLogTail()
{
    Rig rig;
    rig.place(rig.program(QStringLiteral("bin/") + Rig::core()));
    QByteArray log;
    for (int i = 1; i <= 60; ++i)
        log += "line " + QByteArray::number(i) + (i % 10 == 0 ? "\n   \n" : "\n");
    rig.logOnStart = log;
    tst::LogCapture console;

    QVERIFY(!tst::await(rig.service->connectWithTun(trojanNode(), 10809, 10808)));
    // 20 checks after the start, each one tasklist run.
    QCOMPARE(rig.count(Rig::tasklist()), 2 + 20);
    const qsizetype head = console.lines().indexOf("[SingboxService] sing-box log tail:");
    QVERIFY(head >= 0);
    // Takes the console lines strictly between the heading and the closing message. With the
    // heading at index 5 and the message at 46, that is 46 - 5 - 1 = 40 lines, the most allowed.
    const QStringList tail = console.lines().mid(
        head + 1, console.lines().indexOf("[SingboxService] sing-box process not found after start/reload") - head - 1);
    QVERIFY(tail.size() <= 40);
    QCOMPARE(tail.last(), QStringLiteral("line 60"));
    QVERIFY(!tail.contains(QStringLiteral("   ")));
}

// Stopping with nothing to stop counts as success. It costs a single tasklist run and leaves no
// stop flag behind.
void TestSingboxService::stopWhenNothingRuns()
{
    Rig rig;
    tst::LogCapture console;
    QVERIFY(tst::await(rig.service->disconnect()));
    QCOMPARE(console.lines(),
        (QStringList {"[SingboxService] Cleaning up sing-box process...",
            "[SingboxService] Process not running, skipping cleanup"}));
    QCOMPARE(rig.lines(), QStringList {Rig::tasklist()});
    QVERIFY(!QFileInfo::exists(rig.support(QStringLiteral("config.stop"))));
}

// The commands column is the complete expected list in order, so it fixes the number of polls as
// well as the escalation.
void TestSingboxService::stopSequence_data()
{
    QTest::addColumn<int>("stopsAfter"); // tasklist runs that still see sing-box; -1: never stops
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QString>("line");

    const auto admin = wincmd::elevatedTaskkill(QStringLiteral("sing-box.exe"));
    const QString adminLine = admin.program + u' ' + admin.arguments.join(u' ');
    QStringList polls;
    for (int i = 0; i < 10; ++i)
        polls << Rig::tasklist();
    // Runs 0, 1 and 2 still see the core and run 3 does not: one check up front plus three polls
    // make four tasklist runs, with no kill command.
    QTest::newRow("the supervisor stops it")
        << 3 << QStringList {Rig::tasklist(), Rig::tasklist(), Rig::tasklist(), Rig::tasklist()}
        << "[SingboxService] Stopped via Runner signal";
    // After the first check and ten polls comes a plain taskkill, then one more look, and only
    // then the elevated kill. The prompt for elevation is thus the last resort.
    QTest::newRow("it never stops") << -1
                                    << (QStringList {Rig::tasklist()} + polls
                                           + QStringList {"taskkill /F /IM sing-box.exe", Rig::tasklist(), adminLine})
                                    << "[SingboxService] Runner failed to stop, trying Admin Kill...";
}

void TestSingboxService::stopSequence()
{
    QFETCH(int, stopsAfter);
    QFETCH(QStringList, commands);
    QFETCH(QString, line);

    Rig rig;
    // A negative stopsAfter keeps the core visible for good; otherwise it is seen while n is below
    // the value.
    rig.running = [stopsAfter](int n) { return stopsAfter < 0 || n < stopsAfter; };
    tst::LogCapture console;
    // disconnect reports true in both rows, even where tasklist still lists the core after the
    // elevated kill was requested.
    QVERIFY(tst::await(rig.service->disconnect()));
    QCOMPARE(rig.lines(), commands);
    QVERIFY(console.lines().contains("[SingboxService] Created stop flag"));
    QVERIFY(console.lines().contains(line));
    // The flag stays on disk after the stop, since it is the signal for the supervisor; the next
    // start removes it.
    QVERIFY(QFileInfo::exists(rig.support(QStringLiteral("config.stop"))));
    if (stopsAfter < 0)
        QCOMPARE(console.lines().last(), QStringLiteral("[SingboxService] Cleanup done"));
}

void TestSingboxService::supervisorLeftFromAFailedStartIsStopped()
{
    // The start check failed, the supervisor runs on and sleeps between two core starts: the
    // process table sees no core, yet the stop must reach the supervisor.
    Rig rig;
    rig.place(rig.program(QStringLiteral("bin/") + Rig::core()));
    // tasklist finds nothing and the log stays empty, so the connect fails although the elevated
    // start itself returned 0. From here the service has to remember that a supervisor may be
    // alive.
    QVERIFY(!tst::await(rig.service->connectWithTun(trojanNode(), 10809, 10808)));
    tst::LogCapture console;
    QVERIFY(tst::await(rig.service->disconnect()));
    QVERIFY(console.lines().contains("[SingboxService] Created stop flag"));
    QVERIFY(QFileInfo::exists(rig.support(QStringLiteral("config.stop"))));

    // Once told, later stops are quick again.
    console.clear();
    QVERIFY(tst::await(rig.service->disconnect()));
    QVERIFY(console.lines().contains("[SingboxService] Process not running, skipping cleanup"));
}

void TestSingboxService::serviceClosedWhileStoppingIsLeftAlone()
{
    // The stop sleeps between its checks; the service goes meanwhile (the program or a test
    // closing). The sleep ends after that and the stop must not touch the service again.
    Rig rig;
    rig.running = [](int) { return true; };
    // Replaces the service with one that really sleeps 50 ms between checks; with noWait there
    // would be no pause in which to destroy it.
    rig.service = std::make_unique<SingboxService>(
        SingboxService::Dependencies {&rig.table, &rig.supervisor, rig.geo.get(), rig.store.get(),
            [](std::chrono::milliseconds) { return async::delay(50ms); }, [] { return 1; }, [](const QString&) {}});
    tst::LogCapture console;
    // Empty means the stop has not ended yet, which a plain bool could not tell apart from a
    // result of false.
    std::optional<bool> outcome;
    // The lambda captures nothing: the task is moved into the coroutine's own frame, and out
    // refers to a variable that must outlive it. outcome is declared before stopping, so it does.
    auto watch
        = [](QCoro::Task<bool> task, std::optional<bool>& out) -> QCoro::Task<> { out = co_await std::move(task); };
    auto stopping = watch(rig.service->disconnect(), outcome);
    QVERIFY(tst::waitFor([&] { return console.lines().contains("[SingboxService] Created stop flag"); }));
    QVERIFY(!outcome);
    const QStringList before = rig.lines();
    // Destroys the service while its disconnect coroutine is suspended in the sleep.
    rig.service.reset();
    QVERIFY(tst::waitFor([&] { return outcome.has_value(); }, 5000));
    // A stop cut short by the service's end reports false rather than claiming success.
    QCOMPARE(*outcome, false);
    // Spinning for 100 ms covers two more sleeps of 50 ms, so a further poll by the abandoned stop
    // would show up as an extra recorded command.
    tst::spin(100);
    QCOMPARE(rig.lines(), before);
}

// Pins the written document part by part. Comparing the dumps makes key order and extra keys
// count, and the list of top-level keys is compared in order too.
void TestSingboxService::documentShape()
{
    Rig rig;
    rig.place(rig.program(QStringLiteral("bin/") + Rig::core()));
    // Two tasklist runs find nothing, so the connect takes the path of a fresh start; from the
    // third on the core is seen and the start is confirmed.
    rig.running = [](int n) { return n >= 2; };
    const QRegularExpression name(QStringLiteral("^velor_tun_[1-9][0-9]{3}$"));
    // The two ends of the random range: 0 gives velor_tun_1000 and 8999 gives velor_tun_9999, so
    // the suffix keeps four digits without a leading zero.
    for (int random : {0, 8999}) {
        rig.random = random;
        QVERIFY(tst::await(rig.service->connectWithTun(trojanNode(), 10812, 10811)));
        const auto doc = json::parse(QByteArrayView(tst::readFile(SingboxService::configPath())));
        QVERIFY(doc);
        QStringList keys;
        for (auto it = doc->begin(); it != doc->end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList {"log", "dns", "inbounds", "outbounds", "route"}));
        QCOMPARE(json::dump((*doc)["log"]),
            json::dump(
                (Json {{"level", "info"}, {"timestamp", true}, {"output", json::toStd(SingboxService::logPath())}})));
        const QString interfaceName
            = QString::fromStdString((*doc)["inbounds"][0]["interface_name"].get<std::string>());
        QVERIFY(name.match(interfaceName).hasMatch());
        QCOMPARE(interfaceName, QStringLiteral("velor_tun_") + QString::number(1000 + random));
        // Works on a copy, so the changing interface name can be removed and the rest compared as
        // one fixed text.
        Json tun = (*doc)["inbounds"][0];
        tun.erase("interface_name");
        QCOMPARE(json::dump(tun),
            json::dump((Json {{"type", "tun"}, {"tag", "tun-in"}, {"address", {"172.18.0.1/30"}}, {"mtu", 1400},
                {"auto_route", true}, {"strict_route", true}, {"stack", "gvisor"}})));
        QCOMPARE(json::dump((*doc)["inbounds"][1]),
            json::dump(
                (Json {{"type", "socks"}, {"tag", "socks-in"}, {"listen", "127.0.0.1"}, {"listen_port", 10811}})));
        QCOMPARE(json::dump((*doc)["inbounds"][2]),
            json::dump((Json {{"type", "http"}, {"tag", "http-in"}, {"listen", "127.0.0.1"}, {"listen_port", 10812}})));
        QCOMPARE(json::dump((*doc)["outbounds"][0]["tag"]), json::dump(Json("proxy")));
        QCOMPARE(json::dump((*doc)["outbounds"][1]), json::dump((Json {{"type", "direct"}, {"tag", "direct"}})));
        // A Windows path with native separators would show up as backslashes in the dump, so paths
        // in the route part have to use forward slashes.
        QVERIFY(!json::dump((*doc)["route"]).contains(u'\\'));
        QVERIFY(tst::await(rig.service->disconnect()));
        // Without this reset the next round's first check would already see a running core and the
        // service would ask for a reload instead of starting afresh.
        rig.tasklistRuns = 0;
    }
}

// The QCoreApplication made here supplies the event loop that the real 50 ms delay and the waiting
// helpers depend on.
QTEST_GUILESS_MAIN(TestSingboxService)
#include "tst_singbox_service.moc"
