// Start-up and idle cost of the program beside a minimal Qt Widgets window (QApplication,
// QMainWindow, show). Every run has an Xvfb of its own, on which the bench does what a desktop
// would: it holds the system-tray selection (a notification area) and gives the window the input
// focus once it is drawn (a window manager). Five subjects:
//   minimal window    the reference
//   signed out        the program's first start: the sign-in page (no session bus, so no keychain)
//   home              signed in: the home page, with the connect button's animation running
//   home, motion off  the same with the motion-effects switch off
//   home, hidden      the same, closed to the tray (WM_DELETE_WINDOW) once the home page shows
// The signed-in runs share a session bus and an unlocked keyring of the bench's own, which hold
// the token and auth data of a sign-in that the bench makes at the demo panel first.
//
// Figures of each run:
//   first frame   exec to the first draw in the shown window; for the home runs, the first draw
//                 of the home page (after the sign-in check, whose splash lasts at least 2.5 s)
//   RSS, threads  10 s after the start
//   CPU           from 10 s to 25 s, while the decorative loops may run, and over 30 s from 40 s
//                 on, after they paused for want of pointer input (30 s after the last, which the
//                 focus counts as): clock ticks used by every thread (the targets' unit), and the
//                 scheduler's own count per thread of run time and of runs (wake-ups), since
//                 ticks are sampled and can miss short periodic work altogether
// Medians of 5 runs of each, and the program's figures as multiples of the minimal window's.
//
// Everything runs against a demo panel on 127.0.0.1 that the bench starts, so nothing leaves the
// machine. Each run has a home and runtime folder of its own (a first start), so the runs do not
// share a single-instance lock and can idle side by side: the starts follow one another (the next
// one after the previous one's first frame), and every process idles through its own 70 s. One
// start of each subject, not counted, comes first to fill the system's file caches. About three
// minutes.
//
// Then the pages run (see pagesRun): signed in through the window, every page opened and closed
// round after round, RSS after each round. About two minutes more for 10 rounds.
//
//   bench_startup [runs, default 5] [idle seconds, default 30]
//   bench_startup pages [rounds, default 10]      the pages run alone

#include "core/build_settings.h"
#include "x_display.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrlQuery>

#include <qt6keychain/keychain.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int settleSeconds = 10;
constexpr int animatedUntil = 25;
constexpr int idleFrom = 40;
int idleSeconds = 30;

// An Xvfb with the desktop's part that the bench plays on it.
struct Desktop {
    QProcess xvfb;
    std::unique_ptr<XDisplay> x;
    QString display;

    bool start(const QString& log)
    {
        xvfb.setProgram(QStringLiteral("Xvfb"));
        xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
            QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        xvfb.setStandardErrorFile(log);
        xvfb.start();
        if (!xvfb.waitForReadyRead(10000))
            return false;
        display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());
        x = std::make_unique<XDisplay>(display.toUtf8());
        return x->connected() && x->holdTraySelection();
    }
    ~Desktop()
    {
        x.reset();
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }
};

// What the scheduler counted for each thread: run time (ns) and times it was run.
struct ThreadUsage {
    long long runNs = 0;
    long long runs = 0;
};
using ProcessUsage = std::map<QString, ThreadUsage>;

struct Subject {
    const char* name;
    QString executable;
    QStringList arguments;
    // With the bench's session bus (and so its keyring, which holds the sign-in).
    bool signedIn = false;
    bool motionOff = false;
    bool hideWhenShown = false;
    // Driven through its accessibility interface (the pages run), in Chinese.
    bool accessible = false;
    // A folder for the heap probe (heap_probe.cpp), preloaded into the program when given.
    QString probe;
};

struct Run {
    std::unique_ptr<Desktop> desktop;
    QProcess* process = nullptr;
    Clock::time_point started;
    std::optional<double> firstFrameMs;
    bool hidden = false;
    double rssMb = 0;
    int threads = 0;
    long long ticksAtSettle = -1;
    long long animatedTicks = -1;
    long long ticksAtIdle = -1;
    long long idleTicks = -1;
    ProcessUsage usageAtSettle, usageAtIdle;
    ThreadUsage animatedUsage, idleUsage;
};

ProcessUsage threadUsage(qint64 pid)
{
    ProcessUsage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> fields = f.readAll().trimmed().split(' ');
        if (fields.size() >= 3)
            usage[tid] = {fields[0].toLongLong(), fields[2].toLongLong()};
    }
    return usage;
}

// From one sample to a later one; a thread that ended in between is left out.
ThreadUsage usageBetween(const ProcessUsage& before, const ProcessUsage& after)
{
    ThreadUsage total;
    for (const auto& [tid, now] : after) {
        const auto then = before.find(tid);
        total.runNs += now.runNs - (then == before.end() ? 0 : then->second.runNs);
        total.runs += now.runs - (then == before.end() ? 0 : then->second.runs);
    }
    return total;
}

// utime + stime of the whole process (every thread), in clock ticks.
long long cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // Fields after the command name, which may hold blanks, start after its ')'.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

QByteArray statusField(qint64 pid, const QByteArray& name)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

// Reads the child's output until its marker; the frame's time is the marker's clock value.
std::optional<double> waitForFirstFrame(
    QProcess& p, Clock::time_point started, int timeoutMs, const std::function<void()>& meanwhile = {})
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith("first-frame ")) {
                const long long at = line.mid(12).toLongLong();
                return (at - std::chrono::duration_cast<std::chrono::nanoseconds>(started.time_since_epoch()).count())
                    / 1e6;
            }
        }
        if (p.state() == QProcess::NotRunning)
            return std::nullopt;
        if (meanwhile)
            meanwhile();
        p.waitForReadyRead(100);
    }
    return std::nullopt;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
}

QProcessEnvironment runEnvironment(const Subject& s, const QString& home, const QString& display, const QString& bus)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "QT_QPA_PLATFORM", "QUORVI_LOCAL_ORIGIN",
             "SESSION_MANAGER", "XDG_SESSION_TYPE"})
        env.remove(QString::fromLatin1(name));
    QDir().mkpath(home + QStringLiteral("/runtime"));
    QFile::setPermissions(home + QStringLiteral("/runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QUORVI_FIRST_FRAME_MARKER"),
        s.signedIn ? QStringLiteral("HomeDashboard") : QStringLiteral("1"));
    if (s.signedIn || s.accessible)
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
    if (s.accessible) {
        env.insert(QStringLiteral("QUORVI_FIRST_FRAME_MARKER"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_ACCESSIBILITY"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8"));
        env.insert(QStringLiteral("LANGUAGE"), QStringLiteral("zh"));
        env.remove(QStringLiteral("LC_ALL"));
        env.remove(QStringLiteral("LC_MESSAGES"));
    }
    if (!s.probe.isEmpty()) {
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(HEAP_PROBE));
        env.insert(QStringLiteral("BENCH_HEAP_PROBE"), s.probe);
        if (qEnvironmentVariableIsSet("BENCH_PAGES_OBJECTS"))
            env.insert(QStringLiteral("BENCH_HEAP_PROBE_OBJECTS"), QStringLiteral("1"));
    }
    return env;
}

QProcess* start(
    const Subject& s, const QString& home, const QString& display, const QString& bus, Clock::time_point* started)
{
    if (s.motionOff) {
        const QString support
            = home + QStringLiteral("/.local/share/") + buildsettings::companyName + u'/' + buildsettings::productName;
        writeFile(support + QStringLiteral("/preferences.json"), R"({"motion_effects_enabled": false})");
    }
    auto* p = new QProcess;
    p->setProcessEnvironment(runEnvironment(s, home, display, bus));
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardErrorFile(home + QStringLiteral("/stderr.log"));
    p->setProgram(s.executable);
    p->setArguments(s.arguments);
    *started = Clock::now();
    p->start();
    return p;
}

void stop(QProcess* p)
{
    if (p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(5000)) {
            p->kill();
            p->waitForFinished(2000);
        }
    }
    delete p;
}

// Closes the run's window once it is drawn, then waits for it to leave the screen.
bool hide(XDisplay& x, qint64 pid, const std::function<void()>& meanwhile)
{
    QThread::msleep(300);
    if (!x.closeWindowOf(pid))
        return false;
    for (int i = 0; i < 50; ++i) {
        meanwhile();
        QThread::msleep(100);
        if (!x.shownWindowOf(pid))
            return true;
    }
    return false;
}

// A bus of the bench's own with an unlocked keyring on it; false when either cannot start.
bool startKeyring(QProcess& bus, QProcess& keyring, const QString& folder, QString* address)
{
    bus.setProgram(QStringLiteral("dbus-daemon"));
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    bus.start();
    if (!bus.waitForReadyRead(10000))
        return false;
    *address = QString::fromUtf8(bus.readLine().trimmed());
    QDir().mkpath(folder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), folder);
    env.insert(QStringLiteral("XDG_DATA_HOME"), folder);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), *address);
    keyring.setProcessEnvironment(env);
    keyring.setProgram(QStringLiteral("gnome-keyring-daemon"));
    keyring.setArguments(
        {QStringLiteral("--foreground"), QStringLiteral("--unlock"), QStringLiteral("--components=secrets")});
    keyring.setStandardOutputFile(QDir(folder).filePath(QStringLiteral("keyring.log")));
    keyring.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("keyring.log")), QIODevice::Append);
    keyring.start();
    if (!keyring.waitForStarted(5000))
        return false;
    // The password on its standard input, which the daemon reads to its end.
    keyring.write("bench-keyring");
    keyring.waitForBytesWritten(5000);
    keyring.closeWriteChannel();
    // A call before the keyring owns its name would start a second one through the bus.
    QDBusConnection connection = QDBusConnection::connectToBus(*address, QStringLiteral("bench-keyring"));
    for (int i = 0; i < 100; ++i) {
        if (connection.interface()
            && connection.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")))
            return true;
        QThread::msleep(100);
    }
    return false;
}

// The demo panel's answer to the demo account's password sign-in: token and auth data.
std::optional<std::pair<QString, QString>> signIn(const QString& origin)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(origin + QStringLiteral("/api/v1/passport/auth/login")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setTransferTimeout(10000);
    QUrlQuery form;
    form.addQueryItem(QStringLiteral("email"), QStringLiteral("demo@quorvi.test"));
    form.addQueryItem(QStringLiteral("password"), QStringLiteral("demo-pass"));
    QNetworkReply* reply = nam.post(request, form.toString(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject data = QJsonDocument::fromJson(reply->readAll()).object().value(u"data").toObject();
    reply->deleteLater();
    const QString token = data.value(u"token").toString();
    const QString authData = data.value(u"auth_data").toString();
    if (token.isEmpty() || authData.isEmpty())
        return std::nullopt;
    return std::pair {token, authData};
}

// Writes one entry where the program's keychain store reads it.
bool storeSecret(const QString& key, const QString& value)
{
    for (int attempt = 0; attempt < 5; ++attempt) {
        QKeychain::WritePasswordJob job(buildsettings::productName);
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.setTextData(value);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        if (job.error() == QKeychain::NoError)
            return true;
        QThread::msleep(200);
    }
    return false;
}

// Takes the samples of a run that are due; gives the time of its next one (max when it has none).
Clock::time_point sampleRun(Run& r, Clock::time_point now)
{
    const Clock::time_point none = Clock::time_point::max();
    if (!r.process || r.process->state() == QProcess::NotRunning)
        return none;
    const qint64 pid = r.process->processId();
    if (r.ticksAtSettle < 0) {
        if (now < r.started + std::chrono::seconds(settleSeconds))
            return r.started + std::chrono::seconds(settleSeconds);
        r.rssMb = statusField(pid, "VmRSS").split(' ').value(0).toDouble() / 1024.0;
        r.threads = statusField(pid, "Threads").toInt();
        r.ticksAtSettle = cpuTicks(pid);
        r.usageAtSettle = threadUsage(pid);
    }
    if (r.animatedTicks < 0) {
        if (now < r.started + std::chrono::seconds(animatedUntil))
            return r.started + std::chrono::seconds(animatedUntil);
        r.animatedTicks = cpuTicks(pid) - r.ticksAtSettle;
        r.animatedUsage = usageBetween(r.usageAtSettle, threadUsage(pid));
    }
    if (r.ticksAtIdle < 0) {
        if (now < r.started + std::chrono::seconds(idleFrom))
            return r.started + std::chrono::seconds(idleFrom);
        r.ticksAtIdle = cpuTicks(pid);
        r.usageAtIdle = threadUsage(pid);
    }
    if (r.idleTicks < 0) {
        if (now < r.started + std::chrono::seconds(idleFrom + idleSeconds))
            return r.started + std::chrono::seconds(idleFrom + idleSeconds);
        r.idleTicks = cpuTicks(pid) - r.ticksAtIdle;
        r.idleUsage = usageBetween(r.usageAtIdle, threadUsage(pid));
    }
    return none;
}

// Every run's due samples, also while later runs start (a start waits for its first frame).
template <typename Results>
Clock::time_point sampleAll(Results& results)
{
    Clock::time_point next = Clock::time_point::max();
    const Clock::time_point now = Clock::now();
    for (auto& subjectRuns : results)
        for (Run& r : subjectRuns)
            next = std::min(next, sampleRun(r, now));
    return next;
}

template <typename T>
T median(std::vector<T> v)
{
    if (v.empty())
        return T();
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Figures {
    double firstFrameMs, rssMb, threads, idleTicks, animatedTicks;
    double animatedCpuMs, idleCpuMs, animatedWakeups, idleWakeups;
    int failures;
};

Figures summarise(const Subject& s, const std::vector<Run>& runs)
{
    std::vector<double> frames, rss, threads, ticks, animated, animatedMs, idleMs, animatedRuns, idleRuns;
    int failures = 0;
    for (const Run& r : runs) {
        if (!r.firstFrameMs || r.idleTicks < 0 || (s.hideWhenShown && !r.hidden)) {
            ++failures;
            continue;
        }
        frames.push_back(*r.firstFrameMs);
        rss.push_back(r.rssMb);
        threads.push_back(r.threads);
        ticks.push_back(double(r.idleTicks));
        animated.push_back(double(r.animatedTicks));
        animatedMs.push_back(r.animatedUsage.runNs / 1e6);
        idleMs.push_back(r.idleUsage.runNs / 1e6);
        animatedRuns.push_back(double(r.animatedUsage.runs));
        idleRuns.push_back(double(r.idleUsage.runs));
    }
    std::printf("%-17s", s.name);
    for (const Run& r : runs)
        std::printf(r.firstFrameMs ? " %6.1f" : "   fail", r.firstFrameMs.value_or(0));
    std::printf(" | RSS");
    for (const Run& r : runs)
        std::printf(" %5.1f", r.rssMb);
    std::printf(" | threads");
    for (const Run& r : runs)
        std::printf(" %d", r.threads);
    std::printf(" | ticks");
    for (const Run& r : runs)
        std::printf(" %lld/%lld", r.animatedTicks, r.idleTicks);
    std::printf(" | CPU ms");
    for (const Run& r : runs)
        std::printf(" %.0f/%.1f", r.animatedUsage.runNs / 1e6, r.idleUsage.runNs / 1e6);
    std::printf(" | runs");
    for (const Run& r : runs)
        std::printf(" %lld/%lld", r.animatedUsage.runs, r.idleUsage.runs);
    if (s.hideWhenShown) {
        std::printf(" | hidden");
        for (const Run& r : runs)
            std::printf(" %s", r.hidden ? "yes" : "NO");
    }
    std::printf("\n");
    return {median(frames), median(rss), median(threads), median(ticks), median(animated), median(animatedMs),
        median(idleMs), median(animatedRuns), median(idleRuns), failures};
}

const char* verdict(bool met)
{
    return met ? "met" : "MISSED";
}

long long rssKb(qint64 pid)
{
    return statusField(pid, "VmRSS").split(' ').value(0).toLongLong();
}

// What the heap probe preloaded into the program (heap_probe.cpp) counted.
struct HeapCensus {
    long long inUse = -1;
    long long freeInArenas = -1;
    long long mapped = -1;
    long long pixmapCacheMb = -1;
    // With BENCH_PAGES_OBJECTS set only.
    long long objects = -1;
    long long widgets = -1;
    std::map<QByteArray, long long> classes;
};

// Asks the probe through its FIFOs; empty when the program has none.
HeapCensus probeHeap(const QString& folder)
{
    HeapCensus census;
    const int ask = ::open(QFile::encodeName(folder + QStringLiteral("/ask")).constData(), O_WRONLY | O_NONBLOCK);
    if (ask < 0)
        return census;
    const bool asked = ::write(ask, "\n", 1) == 1;
    ::close(ask);
    const int reply = asked ? ::open(QFile::encodeName(folder + QStringLiteral("/reply")).constData(), O_RDONLY) : -1;
    if (reply < 0)
        return census;
    QByteArray answer;
    char buffer[4096];
    for (ssize_t n; (n = ::read(reply, buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    ::close(reply);
    for (const QByteArray& line : answer.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[0] == "heap") {
            census.inUse = f[1].toLongLong();
            census.freeInArenas = f[2].toLongLong();
            census.mapped = f[3].toLongLong();
        } else if (f.size() == 2 && f[0] == "pixmap-cache") {
            census.pixmapCacheMb = f[1].toLongLong();
        } else if (f.size() == 3 && f[0] == "objects") {
            census.objects = f[1].toLongLong();
            census.widgets = f[2].toLongLong();
        } else if (f.size() == 3 && f[0] == "class") {
            census.classes[f[1]] = f[2].toLongLong();
        }
    }
    return census;
}

// Starts a subject on the desktop and gives its RSS (kB) once it has settled, and the process,
// still running, when keep is given.
long long settledRss(
    const Subject& s, const QString& home, Desktop& desktop, const QString& bus, QProcess** keep = nullptr)
{
    Clock::time_point started;
    QProcess* p = start(s, home, desktop.display, bus, &started);
    if (!waitForFirstFrame(*p, started, 30000) || !desktop.x->focusWindowOf(p->processId())) {
        stop(p);
        return -1;
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(settleSeconds));
    p->readAll();
    const long long kb = rssKb(p->processId());
    if (keep)
        *keep = p;
    else
        stop(p);
    return kb;
}

// The pages run: a user's session. The program starts signed out, on a bus and keyring of the
// run's own, is signed in through its window and then opens and closes every page of the
// signed-in window, round after round (page_rounds.py presses its controls through the
// accessibility interface); RSS after the sign-in and after each round. The browser and video
// pages are left out: they load the web engine, a library of its own that stays once loaded.
// Accessibility on costs the program some memory of its own (the bridge, an interface per widget
// asked about): the run also gives the sign-in page's RSS without it.
// Beside RSS, each sample gives the live heap (bytes in use, and free bytes the allocator keeps,
// through a probe preloaded into the program); with BENCH_PAGES_OBJECTS=1 also the live QObjects,
// and at the end the classes whose count changed from round 3 on (the probe's set of objects
// adds to the program's RSS: leave it off for the RSS figures).
int pagesRun(const QString& work, const QString& origin, int rounds)
{
    QProcess bus;
    QProcess keyring;
    QString busAddress;
    if (!startKeyring(bus, keyring, work + QStringLiteral("/pages-keyring"), &busAddress)) {
        std::fprintf(stderr, "bench_startup: no session bus or keyring for the pages run\n");
        return 1;
    }
    QProcess a11y;
    QProcessEnvironment busEnv = QProcessEnvironment::systemEnvironment();
    busEnv.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    a11y.setProcessEnvironment(busEnv);
    a11y.setProgram(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
    a11y.setArguments({QStringLiteral("--launch-immediately")});
    a11y.setStandardOutputFile(work + QStringLiteral("/pages-a11y.log"));
    a11y.setStandardErrorFile(work + QStringLiteral("/pages-a11y.log"), QIODevice::Append);
    a11y.start();
    QString a11yAddress;
    {
        QDBusConnection connection = QDBusConnection::connectToBus(busAddress, QStringLiteral("bench-a11y"));
        for (int i = 0; i < 100 && a11yAddress.isEmpty(); ++i) {
            const QDBusMessage reply = connection.call(QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                a11yAddress = reply.arguments().constFirst().toString();
            else
                QThread::msleep(100);
        }
    }
    Desktop desktop;
    const auto endAll = [&] {
        for (QProcess* p : {&a11y, &keyring, &bus}) {
            p->terminate();
            p->waitForFinished(5000);
        }
    };
    if (a11yAddress.isEmpty() || !desktop.start(work + QStringLiteral("/pages-xvfb.log"))) {
        std::fprintf(stderr, "bench_startup: no accessibility bus (at-spi-bus-launcher) or Xvfb for the pages run\n");
        endAll();
        return 1;
    }

    // The references on the same desktop: as the other runs have it, and with accessibility on too
    // (its bridge to the accessibility bus costs any Qt program some).
    const Subject minimal {"minimal window", QStringLiteral(STARTUP_MINIMAL), {}};
    Subject minimalAccessible = minimal;
    minimalAccessible.accessible = true;
    const long long minimalKb = settledRss(minimal, work + QStringLiteral("/pages-minimal"), desktop, busAddress);
    const long long minimalAccessibleKb
        = settledRss(minimalAccessible, work + QStringLiteral("/pages-minimal-a11y"), desktop, busAddress);

    Subject program {"pages", QStringLiteral(STARTUP_PROGRAM), {QStringLiteral("--local-origin=") + origin}, false,
        false, false, true};
    Subject plainProgram = program;
    plainProgram.accessible = false;
    program.probe = work + QStringLiteral("/pages-probe");
    QDir().mkpath(program.probe);
    for (const char* fifo : {"/ask", "/reply"})
        mkfifo(QFile::encodeName(program.probe + QLatin1String(fifo)).constData(), 0600);
    // The sign-in page without accessibility: what the bridge to the accessibility bus adds.
    const long long plainStartKb
        = settledRss(plainProgram, work + QStringLiteral("/pages-program-plain"), desktop, busAddress);
    QProcess* p = nullptr;
    const long long startKb = settledRss(program, work + QStringLiteral("/pages-program"), desktop, busAddress, &p);
    if (minimalKb <= 0 || minimalAccessibleKb <= 0 || plainStartKb <= 0 || startKb <= 0) {
        std::fprintf(stderr, "bench_startup: a window of the pages run did not show\n");
        if (p)
            stop(p);
        endAll();
        return 1;
    }

    QProcess driver;
    QProcessEnvironment driverEnv = busEnv;
    driverEnv.insert(QStringLiteral("DISPLAY"), desktop.display);
    driverEnv.insert(QStringLiteral("AT_SPI_BUS_ADDRESS"), a11yAddress);
    driver.setProcessEnvironment(driverEnv);
    driver.setStandardErrorFile(work + QStringLiteral("/pages-driver.log"));
    driver.setProgram(QStringLiteral("/usr/bin/python3"));
    driver.setArguments({QStringLiteral(PAGE_ROUNDS), QString::number(p->processId()), QString::number(rounds)});
    driver.start();
    std::vector<std::pair<QString, long long>> samples;
    std::vector<HeapCensus> censuses;
    // BENCH_PAGES_SMAPS names a folder for a copy of the program's mappings at each sample, to
    // tell which of them grows.
    const QString smapsFolder = qEnvironmentVariable("BENCH_PAGES_SMAPS");
    if (!smapsFolder.isEmpty())
        QDir().mkpath(smapsFolder);
    bool done = false;
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(10 + 2 * rounds);
    while (!done && Clock::now() < deadline && (driver.state() != QProcess::NotRunning || driver.canReadLine())) {
        driver.waitForReadyRead(100);
        p->readAll();
        while (driver.canReadLine()) {
            const QByteArray line = driver.readLine().trimmed();
            if (line.startsWith("measure ")) {
                const qint64 pid = p->processId();
                samples.emplace_back(QString::fromUtf8(line.mid(8)), rssKb(pid));
                // Anonymous memory (the heap) apart from mapped files (libraries, fonts).
                std::printf("  %-10s RSS %7.1f MB (anonymous %s, files %s)", line.mid(8).constData(),
                    samples.back().second / 1024.0, statusField(pid, "RssAnon").constData(),
                    statusField(pid, "RssFile").constData());
                if (!smapsFolder.isEmpty()) {
                    QFile from(QStringLiteral("/proc/%1/smaps").arg(pid));
                    QFile to(smapsFolder + QLatin1Char('/') + QString::fromUtf8(line.mid(8)));
                    if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly))
                        to.write(from.readAll());
                }
                const HeapCensus& census = censuses.emplace_back(probeHeap(program.probe));
                if (census.inUse >= 0)
                    std::printf("; live heap %.1f MB, %.1f MB free in the arenas, %.1f MB mapped apart",
                        census.inUse / 1048576.0, census.freeInArenas / 1048576.0, census.mapped / 1048576.0);
                if (census.pixmapCacheMb >= 0)
                    std::printf("; pixmap cache %lld MB at most", census.pixmapCacheMb);
                if (census.objects >= 0)
                    std::printf("; %lld QObjects, %lld of them widgets", census.objects, census.widgets);
                std::printf("\n");
                std::fflush(stdout);
                driver.write("\n");
            } else if (line == "done") {
                done = true;
            } else if (!line.isEmpty()) {
                std::printf("  %s\n", line.constData());
            }
        }
    }
    driver.closeWriteChannel();
    driver.waitForFinished(5000);
    stop(p);
    endAll();
    if (!done || int(samples.size()) != rounds + 1) {
        std::fprintf(
            stderr, "bench_startup: the pages run did not finish (see %s/pages-driver.log)\n", qPrintable(work));
        return 1;
    }

    const auto times = [&](long long kb) { return double(kb) / double(minimalKb); };
    long long highest = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        highest = std::max(highest, samples[i].second);
    const size_t third = std::min<size_t>(3, samples.size() - 1);
    const long long growthKb = samples.back().second - samples[third].second;
    std::printf(
        "\npages run, RSS: minimal window %.1f MB (%.1f MB with accessibility on); the program at start %.1f MB "
        "(%.2f×), signed in through the window %.1f MB (%.2f×), after every page %.1f MB at most (%.2f×)\n",
        minimalKb / 1024.0, minimalAccessibleKb / 1024.0, startKb / 1024.0, times(startKb), samples[0].second / 1024.0,
        times(samples[0].second), highest / 1024.0, times(highest));
    std::printf("signed in ≤ 2.5× the minimal window: %s; after every page ≤ 2.8×: %s; growth from round %zu to "
                "round %zu %+lld kB (target ≤ 100 kB): %s\n",
        times(samples[0].second) <= 2.5 ? "met" : "NOT met", times(highest) <= 2.8 ? "met" : "NOT met", third,
        samples.size() - 1, growthKb, growthKb <= 100 ? "met" : "NOT met");
    const HeapCensus& from = censuses[third];
    const HeapCensus& to = censuses.back();
    if (from.inUse >= 0 && to.inUse >= 0)
        std::printf(
            "live heap from round %zu to round %zu %+lld kB (in use %+lld kB, mapped apart %+lld kB), free in the "
            "arenas %+lld kB\n",
            third, samples.size() - 1, (to.inUse + to.mapped - from.inUse - from.mapped) / 1024,
            (to.inUse - from.inUse) / 1024, (to.mapped - from.mapped) / 1024,
            (to.freeInArenas - from.freeInArenas) / 1024);
    if (from.pixmapCacheMb >= 0 && to.pixmapCacheMb >= 0)
        std::printf("pixmap cache from round %zu to round %zu %+lld MB (whole MB)\n", third, samples.size() - 1,
            to.pixmapCacheMb - from.pixmapCacheMb);
    if (from.objects >= 0 && to.objects >= 0) {
        std::printf("QObjects from round %zu to round %zu %+lld (widgets %+lld)", third, samples.size() - 1,
            to.objects - from.objects, to.widgets - from.widgets);
        std::map<QByteArray, long long> change;
        for (const auto& [name, count] : to.classes)
            change[name] += count;
        for (const auto& [name, count] : from.classes)
            change[name] -= count;
        const char* separator = ":";
        for (const auto& [name, delta] : change) {
            if (delta != 0) {
                std::printf("%s %s %+lld", separator, name.constData(), delta);
                separator = ",";
            }
        }
        std::printf("\n");
    }
    std::printf("the same against the minimal window with accessibility on: signed in %.2f×, after every page %.2f×; "
                "the program's sign-in page without accessibility %.1f MB (%.2f×), so the driving adds %.1f MB\n",
        double(samples[0].second) / double(minimalAccessibleKb), double(highest) / double(minimalAccessibleKb),
        plainStartKb / 1024.0, times(plainStartKb), (startKb - plainStartKb) / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool pagesOnly = argc > 1 && qstrcmp(argv[1], "pages") == 0;
    const int pageRounds = pagesOnly && argc > 2 ? std::max(3, atoi(argv[2])) : 10;
    const int runs = argc > 1 && !pagesOnly ? std::max(1, atoi(argv[1])) : 5;
    if (argc > 2 && !pagesOnly)
        idleSeconds = std::max(1, atoi(argv[2]));
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bench-startup.XXXXXX"));
    if (!work.isValid())
        return 1;

    QProcess demo;
    demo.setProgram(QStringLiteral(DEMO_PANEL));
    demo.setArguments({work.filePath(QStringLiteral("demo"))});
    demo.setStandardOutputFile(work.filePath(QStringLiteral("demo.log")));
    demo.setStandardErrorFile(work.filePath(QStringLiteral("demo.log")), QIODevice::Append);
    demo.start();
    QFile originFile(work.filePath(QStringLiteral("demo/origin")));
    for (int i = 0; i < 100 && originFile.size() == 0; ++i)
        QThread::msleep(100);
    if (!originFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_startup: the demo panel did not start\n");
        return 1;
    }
    const QString origin = QString::fromUtf8(originFile.readLine().trimmed());
    const auto endDemo = [&demo] {
        demo.terminate();
        demo.waitForFinished(5000);
    };
    if (pagesOnly) {
        std::printf("bench_startup pages: %d rounds; the program against %s\n", pageRounds, qPrintable(origin));
        const int result = pagesRun(work.path(), origin, pageRounds);
        endDemo();
        return result;
    }

    QProcess bus;
    QProcess keyring;
    QString busAddress;
    if (!startKeyring(bus, keyring, work.filePath(QStringLiteral("keyring")), &busAddress)) {
        std::fprintf(stderr, "bench_startup: no session bus or keyring (dbus-daemon, gnome-keyring-daemon)\n");
        return 1;
    }
    // The bench's own keychain calls go to that bus too.
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
    const auto session = signIn(origin);
    if (!session || !storeSecret(QStringLiteral("api_token"), session->first)
        || !storeSecret(QStringLiteral("api_auth_data"), session->second)) {
        std::fprintf(stderr, "bench_startup: the sign-in at the demo panel could not be stored in the keyring\n");
        return 1;
    }

    const QStringList programArguments {QStringLiteral("--local-origin=") + origin};
    const Subject subjects[] = {
        {"minimal window", QStringLiteral(STARTUP_MINIMAL), {}},
        {"signed out", QStringLiteral(STARTUP_PROGRAM), programArguments},
        {"home", QStringLiteral(STARTUP_PROGRAM), programArguments, true},
        {"home, motion off", QStringLiteral(STARTUP_PROGRAM), programArguments, true, true},
        {"home, hidden", QStringLiteral(STARTUP_PROGRAM), programArguments, true, false, true},
    };
    constexpr int subjectCount = int(std::size(subjects));
    std::printf("bench_startup: %d runs each, an Xvfb each; programs against %s\n", runs, qPrintable(origin));

    // Not counted: fills the file caches (libraries, fonts, assets) for each.
    {
        Desktop desktop;
        if (!desktop.start(work.filePath(QStringLiteral("xvfb-warm.log")))) {
            std::fprintf(stderr, "bench_startup: Xvfb did not start or its tray selection could not be held\n");
            return 1;
        }
        for (int s = 0; s < subjectCount; ++s) {
            Clock::time_point started;
            QProcess* p = start(
                subjects[s], work.filePath(QStringLiteral("warm-%1").arg(s)), desktop.display, busAddress, &started);
            waitForFirstFrame(*p, started, 30000);
            stop(p);
        }
    }

    // Starts one after another, the subjects in turn; each run then idles in its own time.
    std::vector<Run> results[subjectCount];
    for (auto& subjectRuns : results)
        subjectRuns.resize(runs);
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < subjectCount; ++k) {
            const int s = (i + k) % subjectCount;
            Run& r = results[s][i];
            const QString home = work.filePath(QStringLiteral("run-%1-%2").arg(s).arg(i));
            r.desktop = std::make_unique<Desktop>();
            if (!r.desktop->start(home + QStringLiteral("-xvfb.log"))) {
                std::fprintf(stderr, "bench_startup: no Xvfb for %s run %d\n", subjects[s].name, i + 1);
                continue;
            }
            XDisplay& x = *r.desktop->x;
            r.process = start(subjects[s], home, r.desktop->display, busAddress, &r.started);
            const std::function<void()> sampling = [&results] { sampleAll(results); };
            r.firstFrameMs = waitForFirstFrame(*r.process, r.started, 30000, sampling);
            if (!r.firstFrameMs)
                std::fprintf(stderr, "bench_startup: %s run %d showed no frame (see %s/stderr.log)\n", subjects[s].name,
                    i + 1, qPrintable(home));
            else if (!x.focusWindowOf(r.process->processId()))
                std::fprintf(stderr, "bench_startup: %s run %d has no window to focus\n", subjects[s].name, i + 1);
            else if (subjects[s].hideWhenShown && !(r.hidden = hide(x, r.process->processId(), sampling)))
                std::fprintf(stderr, "bench_startup: %s run %d did not hide when closed (see %s/stderr.log)\n",
                    subjects[s].name, i + 1, qPrintable(home));
            QThread::msleep(200);
        }
    }

    // The samples, in time order.
    for (;;) {
        const Clock::time_point next = sampleAll(results);
        if (next == Clock::time_point::max())
            break;
        // The output is drained as it comes, so that no child blocks on a full pipe.
        for (auto& subjectRuns : results)
            for (Run& r : subjectRuns)
                if (r.process)
                    r.process->readAll();
        std::this_thread::sleep_until(std::min(next, Clock::now() + std::chrono::seconds(1)));
    }
    for (auto& subjectRuns : results)
        for (Run& r : subjectRuns) {
            if (r.process)
                stop(r.process);
            r.process = nullptr;
            r.desktop.reset();
        }
    for (QProcess* p : {&keyring, &bus}) {
        p->terminate();
        p->waitForFinished(5000);
    }

    double load[3] = {};
    getloadavg(load, 3);
    std::printf("\nfirst frame (ms) of each run, then RSS (MB) and threads at %d s; over %d–%d s / %d–%d s: clock "
                "ticks (%ld a second), CPU time (ms) and the times the scheduler ran a thread (the wake-ups), both as "
                "the kernel counts them per thread; load average %.2f %.2f %.2f\n",
        settleSeconds, settleSeconds, animatedUntil, idleFrom, idleFrom + idleSeconds, sysconf(_SC_CLK_TCK), load[0],
        load[1], load[2]);
    Figures figures[subjectCount];
    for (int s = 0; s < subjectCount; ++s)
        figures[s] = summarise(subjects[s], results[s]);
    std::printf("\nmedians            first frame      RSS   threads |  ticks  CPU ms  runs %d–%d s |  ticks  CPU ms  "
                "runs %d–%d s\n",
        settleSeconds, animatedUntil, idleFrom, idleFrom + idleSeconds);
    for (int s = 0; s < subjectCount; ++s) {
        const Figures& f = figures[s];
        std::printf("%-17s %9.1f ms %6.1f MB %7.0f | %6.0f %7.0f %5.0f         | %6.0f %7.1f %5.0f\n", subjects[s].name,
            f.firstFrameMs, f.rssMb, f.threads, f.animatedTicks, f.animatedCpuMs, f.animatedWakeups, f.idleTicks,
            f.idleCpuMs, f.idleWakeups);
    }

    const Figures& minimal = figures[0];
    const Figures& signedOut = figures[1];
    const double frameRatio = signedOut.firstFrameMs / minimal.firstFrameMs;
    std::printf("\nsigned out / minimal: first frame %.2f× (target ≤ 2.5×: %s), RSS %.2f× (target ≤ 2.5×: %s), "
                "threads %.2f×; ticks from %d s %.0f (target 0: %s)\n",
        frameRatio, verdict(frameRatio <= 2.5), signedOut.rssMb / minimal.rssMb,
        verdict(signedOut.rssMb / minimal.rssMb <= 2.5), signedOut.threads / minimal.threads, idleFrom,
        signedOut.idleTicks, verdict(signedOut.idleTicks == 0));
    for (int s = 2; s < subjectCount; ++s) {
        const Figures& f = figures[s];
        const double rssRatio = f.rssMb / minimal.rssMb;
        std::printf("%s / minimal: RSS %.2f× (target ≤ 2.5×: %s), threads %.2f×", subjects[s].name, rssRatio,
            verdict(rssRatio <= 2.5), f.threads / minimal.threads);
        if (subjects[s].motionOff || subjects[s].hideWhenShown)
            std::printf("; ticks %.0f + %.0f (target 0: %s)", f.animatedTicks, f.idleTicks,
                verdict(f.animatedTicks + f.idleTicks == 0));
        else
            std::printf("; animating %.0f ticks in %d s (%.1f%% of one core), then %.0f once paused", f.animatedTicks,
                animatedUntil - settleSeconds,
                100.0 * f.animatedTicks / (double(animatedUntil - settleSeconds) * double(sysconf(_SC_CLK_TCK))),
                f.idleTicks);
        std::printf("\n");
    }
    for (int s = 0; s < subjectCount; ++s)
        if (figures[s].failures)
            std::printf("failed runs of %s: %d\n", subjects[s].name, figures[s].failures);
    std::printf("\n");
    const int pages = pagesRun(work.path(), origin, pageRounds);
    endDemo();
    return pages;
}
