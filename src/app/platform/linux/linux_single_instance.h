#pragma once

#include "platform/single_instance.h"

#include <QPointer>

#include <chrono>

class QLocalServer;

// The single-instance guard of the Linux stand-in. The lock is an flock on a lock file, so a
// first instance that was killed leaves nothing that blocks the next start; the hand-over is one
// line over a local socket, answered with "ok" once handled. Both live in the per-user runtime
// folder (mode 0700), never in a folder shared by all users.
class LinuxSingleInstance final : public SingleInstance {
public:
    struct Options {
        // Empty: the user's runtime folder (XDG_RUNTIME_DIR, as Qt checks it).
        QString runtimeFolder;
        int tries = 50;
        std::chrono::milliseconds pause {100};
        std::chrono::milliseconds sendLimit {3000};
    };

    LinuxSingleInstance();
    explicit LinuxSingleInstance(Options options);
    ~LinuxSingleInstance() override;
    Q_DISABLE_COPY_MOVE(LinuxSingleInstance)

    Role acquire() override;
    bool handedOver() const override { return delivered_; }
    void serve(QWidget* window, std::function<void()> onShow) override;
    void release() override;

    QString lockPath() const;
    QString socketPath() const;
    // Second instance: how many tries the hand-over made, and whether one was answered.
    int triesMade() const { return triesMade_; }
    bool delivered() const { return delivered_; }

private:
    bool handOver();
    bool sendOnce();

    Options options_;
    QString folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QPointer<QLocalServer> server_;
    int triesMade_ = 0;
    bool delivered_ = false;
};
