// Start-up cost of the program beside a minimal Qt Widgets window (QApplication, QMainWindow, show),
// both on one Xvfb of the bench's own:
//   first frame   exec to the first draw in the shown window (each program prints a marker then)
//   RSS, threads  10 s after exec
//   CPU           clock ticks used over the next 30 s of idling
// Medians of 7 runs of each, and the program's figures as multiples of the minimal window's.
//
// The program is aimed at a demo panel on 127.0.0.1 that the bench starts, so nothing leaves the
// machine; neither program has a session bus. Each run has a home and runtime folder of its own (a first start), so the runs do not
// share a single-instance lock and can idle side by side: the starts follow one another (the next
// one after the previous one's first frame), and every process idles through its own 40 s. One
// start of each, not counted, comes first to fill the system's file caches. About a minute.
//
//   bench_startup [runs, default 7] [idle seconds, default 30]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int settleSeconds = 10;

struct Subject {
    const char* name;
    QString executable;
    QStringList arguments;
};

struct Run {
    QProcess* process = nullptr;
    Clock::time_point started;
    std::optional<double> firstFrameMs;
    double rssMb = 0;
    int threads = 0;
    long long ticksAtSettle = -1;
    long long idleTicks = -1;
};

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
std::optional<double> waitForFirstFrame(QProcess& p, Clock::time_point started, int timeoutMs)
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
        p.waitForReadyRead(100);
    }
    return std::nullopt;
}

QProcessEnvironment runEnvironment(const QString& home, const QString& display)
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
    env.insert(QStringLiteral("QUORVI_FIRST_FRAME_MARKER"), QStringLiteral("1"));
    return env;
}

QProcess* start(const Subject& s, const QString& home, const QString& display, Clock::time_point* started)
{
    auto* p = new QProcess;
    p->setProcessEnvironment(runEnvironment(home, display));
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
    double firstFrameMs, rssMb, threads, idleTicks;
    int failures;
};

Figures summarise(const char* name, const std::vector<Run>& runs)
{
    std::vector<double> frames, rss, threads, ticks;
    int failures = 0;
    for (const Run& r : runs) {
        if (!r.firstFrameMs || r.idleTicks < 0) {
            ++failures;
            continue;
        }
        frames.push_back(*r.firstFrameMs);
        rss.push_back(r.rssMb);
        threads.push_back(r.threads);
        ticks.push_back(double(r.idleTicks));
    }
    std::printf("%-16s", name);
    for (const Run& r : runs)
        std::printf(r.firstFrameMs ? " %6.1f" : "   fail", r.firstFrameMs.value_or(0));
    std::printf("   | RSS");
    for (const Run& r : runs)
        std::printf(" %5.1f", r.rssMb);
    std::printf(" | threads");
    for (const Run& r : runs)
        std::printf(" %d", r.threads);
    std::printf(" | ticks");
    for (const Run& r : runs)
        std::printf(" %lld", r.idleTicks);
    std::printf("\n");
    return {median(frames), median(rss), median(threads), median(ticks), failures};
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    const int idleSeconds = argc > 2 ? std::max(1, atoi(argv[2])) : 30;
    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/bench-startup.XXXXXX"));
    if (!work.isValid())
        return 1;

    // One Xvfb for both programs, whatever display the caller has.
    QProcess xvfb;
    xvfb.setProgram(QStringLiteral("Xvfb"));
    xvfb.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
        QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    xvfb.setStandardErrorFile(work.filePath(QStringLiteral("xvfb.log")));
    xvfb.start();
    if (!xvfb.waitForReadyRead(10000)) {
        std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
        return 1;
    }
    const QString display = QLatin1Char(':') + QString::fromLatin1(xvfb.readLine().trimmed());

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

    const Subject subjects[2] = {
        {"program", QStringLiteral(STARTUP_PROGRAM), {QStringLiteral("--local-origin=") + origin}},
        {"minimal window", QStringLiteral(STARTUP_MINIMAL), {}},
    };
    std::printf("bench_startup: %d runs each on Xvfb %s, %d s idle after %d s; program against %s\n", runs,
        qPrintable(display), idleSeconds, settleSeconds, qPrintable(origin));

    // Not counted: fills the file caches (libraries, fonts, assets) for both.
    for (int s = 0; s < 2; ++s) {
        Clock::time_point started;
        QProcess* p = start(subjects[s], work.filePath(QStringLiteral("warm-%1").arg(s)), display, &started);
        waitForFirstFrame(*p, started, 30000);
        stop(p);
    }

    // Starts one after another, alternating the two; each run then idles in its own time.
    std::vector<Run> results[2];
    results[0].resize(runs);
    results[1].resize(runs);
    for (int i = 0; i < runs; ++i) {
        for (int k = 0; k < 2; ++k) {
            const int s = (i + k) % 2;
            Run& r = results[s][i];
            r.process = start(subjects[s], work.filePath(QStringLiteral("run-%1-%2").arg(s).arg(i)), display, &r.started);
            r.firstFrameMs = waitForFirstFrame(*r.process, r.started, 30000);
            if (!r.firstFrameMs)
                std::fprintf(stderr, "bench_startup: %s run %d showed no frame (see %s)\n", subjects[s].name, i + 1,
                    qPrintable(work.filePath(QStringLiteral("run-%1-%2/stderr.log").arg(s).arg(i))));
            QThread::msleep(200);
        }
    }

    // The samples, in time order.
    const auto settle = std::chrono::seconds(settleSeconds);
    const auto idle = std::chrono::seconds(idleSeconds);
    for (;;) {
        Clock::time_point next = Clock::time_point::max();
        for (auto& subjectRuns : results) {
            for (Run& r : subjectRuns) {
                if (!r.process || r.process->state() == QProcess::NotRunning)
                    continue;
                const qint64 pid = r.process->processId();
                if (r.ticksAtSettle < 0) {
                    if (Clock::now() >= r.started + settle) {
                        r.rssMb = statusField(pid, "VmRSS").split(' ').value(0).toDouble() / 1024.0;
                        r.threads = statusField(pid, "Threads").toInt();
                        r.ticksAtSettle = cpuTicks(pid);
                    } else {
                        next = std::min(next, r.started + settle);
                        continue;
                    }
                }
                if (r.idleTicks < 0) {
                    if (Clock::now() >= r.started + settle + idle)
                        r.idleTicks = cpuTicks(pid) - r.ticksAtSettle;
                    else
                        next = std::min(next, r.started + settle + idle);
                }
            }
        }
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
            stop(r.process);
            r.process = nullptr;
        }
    demo.terminate();
    demo.waitForFinished(5000);
    xvfb.terminate();
    xvfb.waitForFinished(5000);

    std::printf("\nfirst frame (ms) of each run, then RSS (MB) and threads at %d s, clock ticks over %d s idle "
                "(%ld ticks a second)\n",
        settleSeconds, idleSeconds, sysconf(_SC_CLK_TCK));
    const Figures program = summarise(subjects[0].name, results[0]);
    const Figures minimal = summarise(subjects[1].name, results[1]);
    std::printf("\nmedians           first frame      RSS   threads  idle ticks\n");
    for (const auto& [name, f] : {std::pair {subjects[0].name, program}, std::pair {subjects[1].name, minimal}})
        std::printf("%-16s %9.1f ms %6.1f MB %7.0f %9.0f\n", name, f.firstFrameMs, f.rssMb, f.threads, f.idleTicks);
    const double frameRatio = program.firstFrameMs / minimal.firstFrameMs;
    const double rssRatio = program.rssMb / minimal.rssMb;
    std::printf("\nprogram / minimal: first frame %.2f× (target ≤ 2.5×: %s), RSS %.2f× (target ≤ 2.5×: %s), "
                "threads %.2f×; idle ticks %.0f (target 0: %s)\n",
        frameRatio, frameRatio <= 2.5 ? "met" : "MISSED", rssRatio, rssRatio <= 2.5 ? "met" : "MISSED",
        program.threads / minimal.threads, program.idleTicks, program.idleTicks == 0 ? "met" : "MISSED");
    if (program.failures || minimal.failures)
        std::printf("failed runs: program %d, minimal window %d\n", program.failures, minimal.failures);
    return 0;
}
