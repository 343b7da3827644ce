// The speed test over loopback nodes: 1, 100, 1,000 and 10,000 nodes all on one local listener,
// first the controller alone, then the dialog shown (offscreen unless a platform is set). For each
// size: the time from the start to the sorted list (wall clock) and the CPU time of the process,
// per node, and the largest latency shown. Beside each size, a plain connect loop in the same run:
// as many blocking connects to the same listener on as many threads as the controller has
// workers, timed in the whole milliseconds the program shows. Targets: the time grows linearly
// (10x the nodes <= 12x the time, from 100 nodes up); the worst latency shown is at most 1.5x the
// loop's worst (a loop's worst under 1 ms counts as 1 ms, the clock's step), and under 5 ms
// wherever the loop's is.
#include "engine/server_node.h"
#include "support/test_helpers.h"
#include "ui/screens/nodes/speed_test_controller.h"
#include "ui/screens/nodes/speed_test_dialog.h"

#include <QApplication>
#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()) : QStringLiteral("unknown\n");
}

double cpuMs()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

ServerNodeList loopbackNodes(int count, quint16 port)
{
    ServerNodeList nodes;
    nodes.reserve(count);
    for (int i = 0; i < count; ++i) {
        ServerNode::Fields f;
        f.name = QStringLiteral("Loopback %1").arg(i);
        f.server = QStringLiteral("127.0.0.1");
        f.port = port;
        f.type = QStringLiteral("vmess");
        nodes << ServerNode::make(std::move(f));
    }
    return nodes;
}

// Takes every connection on a thread of its own and closes it at once, so the listener's side
// neither fills its backlog nor holds a port pair that a later connect reuses. The backlog is the
// system's largest: the plain loop's blocking connects come faster than the program's, and a
// connect the full queue drops is retried a second later.
class LoopbackListener final {
public:
    LoopbackListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 4096) != 0
            || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([fd = fd_] {
            for (;;) {
                const int peer = ::accept(fd, nullptr, nullptr);
                if (peer < 0)
                    return;
                ::close(peer);
            }
        });
    }
    ~LoopbackListener()
    {
        if (fd_ >= 0)
            ::shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            ::close(fd_);
    }
    quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
};

// The plain loop: `count` connects to the listener spread over `workers` threads, each a blocking
// connect timed from the call to its return and reset at once. The worst, in milliseconds.
double plainConnectWorstMs(int count, int workers, quint16 port)
{
    std::atomic<int> next {0};
    std::vector<double> worst(size_t(workers), 0.0);
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w)
        threads.emplace_back([&, w] {
            sockaddr_in address {};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(port);
            while (next.fetch_add(1) < count) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                const auto start = std::chrono::steady_clock::now();
                const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                const double ms
                    = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
                // Reset rather than closed: a closed connect leaves its port pair waiting, and the
                // tens of thousands of a run come back to pairs still held.
                const linger reset {1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                ::close(fd);
                worst[size_t(w)] = std::max(worst[size_t(w)], rc == 0 ? ms : 999999.0);
            }
        });
    for (std::thread& t : threads)
        t.join();
    return *std::max_element(worst.begin(), worst.end());
}

struct Figure {
    double wallMs = 0;
    double cpuMs = 0;
    int worstMs = 0;
    int slow = 0;
    bool complete = false;
};

// Runs until the controller has sorted its list, or `limitMs` passes.
Figure measure(SpeedTestController* controller, int count, const std::function<void()>& start)
{
    Figure f;
    QElapsedTimer wall;
    const double cpu0 = cpuMs();
    wall.start();
    QEventLoop loop;
    const auto ended
        = [&] { return !controller->loading() && !controller->running() && controller->finishedCount() == count; };
    QObject::connect(controller, &SpeedTestController::changed, &loop, [&] {
        if (ended())
            loop.quit();
    });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    start();
    if (!ended())
        loop.exec();
    if (!ended())
        return f;
    f.wallMs = wall.nsecsElapsed() / 1e6;
    f.cpuMs = cpuMs() - cpu0;
    f.complete = true;
    for (int i = 0; i < count; ++i) {
        const int ms = controller->result(i).value_or(999999);
        f.worstMs = std::max(f.worstMs, ms);
        f.slow += ms >= 5;
    }
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tst::TempFolders folders;
    LoopbackListener listener;
    if (listener.port() == 0) {
        std::printf("no loopback listener\n");
        return 1;
    }

    const int sizes[] = {1, 100, 1000, 10000};
    bool ok = true;
    for (const bool withDialog : {false, true}) {
        std::printf("%s\n", withDialog ? "dialog shown:" : "controller alone:");
        std::printf("  %6s %11s %11s %13s %13s %9s %9s %13s %7s\n", "nodes", "wall ms", "cpu ms", "wall us/node",
            "cpu us/node", "worst ms", ">= 5 ms", "loop worst ms", "ratio");
        double lastPerNode = 0;
        for (const int count : sizes) {
            const ServerNodeList nodes = loopbackNodes(count, listener.port());
            auto fetch = [nodes]() -> QCoro::Task<ServerNodeList> { co_return nodes; };
            Figure f;
            if (withDialog) {
                auto dialog = std::make_unique<SpeedTestDialog>(
                    SpeedTestDialog::OnConnect {}, SpeedTestDialog::Probe {}, fetch);
                // The dialog starts its run itself once the list is in.
                dialog->resize(440, 560);
                f = measure(dialog->controller(), count, [&] { dialog->show(); });
            } else {
                SpeedTestController controller({}, fetch);
                f = measure(&controller, count, [&] { controller.load(); });
            }
            if (!f.complete) {
                std::printf("  %6d did not end\n", count);
                ok = false;
                continue;
            }
            const double perNode = f.wallMs * 1e3 / count;
            // The reference right after, on the same listener and under the same load.
            const double loopMs = plainConnectWorstMs(count, SpeedTestController::workers, listener.port());
            // Whole milliseconds, as the program shows them; under 1 ms is the clock's step.
            const double loopShown = std::max(1.0, std::floor(loopMs));
            const double ratio = f.worstMs / loopShown;
            std::printf("  %6d %11.1f %11.1f %13.1f %13.1f %9d %9d %13.2f %6.2fx\n", count, f.wallMs, f.cpuMs, perNode,
                f.cpuMs * 1e3 / count, f.worstMs, f.slow, loopMs, ratio);
            if (ratio > 1.5) {
                std::printf("  worst latency %.2fx the plain loop's (target <= 1.5x)\n", ratio);
                ok = false;
            }
            if (loopMs < 5 && f.worstMs >= 5) {
                std::printf("  a latency of 5 ms or more where the plain loop's are under 5 ms\n");
                ok = false;
            }
            // Linear from 100 nodes up: 10x the nodes in at most 12x the time.
            if (count >= 1000 && perNode > lastPerNode * 1.2) {
                std::printf("  not linear: %.2fx the time per node of the size before (target <= 1.2x)\n",
                    perNode / lastPerNode);
                ok = false;
            }
            lastPerNode = perNode;
            QCoreApplication::processEvents();
        }
    }
    std::printf("load average %s", qPrintable(loadAverage()));
    std::printf("targets (worst latency <= 1.5x the plain loop's and under 5 ms where its is, 10x nodes <= 12x "
                "time): %s\n",
        ok ? "met" : "NOT met");
    return ok ? 0 : 1;
}
