#pragma once

#include "platform/process_runner.h"

#include <QList>
#include <QPointer>

#include <chrono>

namespace tst {

class FakeCore;

// Stands in for the Xray core under the real engine, for tests of what sits above the engine:
// every program it is asked to run ends at once with nothing done, and a core it starts serves its
// two inbounds on loopback (the SOCKS one answers a greeting as the core does) without carrying any
// traffic. The test decides when a core starts serving, whether it ends when killed, and when one
// exits by itself. Give it to the root as its process runner and place a core file with
// placeCore(), so that the engine finds one.
class FakeCoreRunner final : public ProcessRunner {
public:
    // How long a started core takes to open its inbounds.
    std::chrono::milliseconds serveAfter {0};
    // A kill does nothing: a core that will not end.
    bool refuseToEnd = false;
    // What a request through a core's HTTP inbound is answered with.
    QByteArray exitAddress = "203.0.113.7";

    // An empty core file where the engine looks first, beside the program.
    static bool placeCore(const QString& programFolder);

    int startedCount() const { return started_; }
    // Running cores, in the order they were started.
    QList<FakeCore*> running() const;
    // The running cores end on their own, as after a crash.
    void crashAll();

    QCoro::Task<ProcessResult> run(QString program, QStringList arguments, RunOptions options = {}) override;
    QCoro::Task<std::unique_ptr<ChildProcess>> start(
        QString program, QStringList arguments, RunOptions options = {}) override;

private:
    friend class FakeCore;
    int started_ = 0;
    QList<QPointer<FakeCore>> cores_;
};

} // namespace tst
