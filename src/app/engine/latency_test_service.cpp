#include "engine/latency_test_service.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFuture>
#include <QPromise>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace latency {

// The one result of a probe, handed from the probe thread to the waiter. Given once; a probe that
// never ran (its thread stopped first) gives none when the last holder lets go.
class Outcome final {
public:
    Outcome() { promise_.start(); }
    ~Outcome() { settle(std::nullopt); }
    Outcome(const Outcome&) = delete;
    Outcome& operator=(const Outcome&) = delete;

    QFuture<std::optional<int>> future() { return promise_.future(); }
    void settle(std::optional<int> ms)
    {
        if (settled_)
            return;
        settled_ = true;
        promise_.addResult(ms);
        promise_.finish();
    }

private:
    QPromise<std::optional<int>> promise_;
    bool settled_ = false;
};

// A thread with an event loop that does nothing but the probes' connects.
class ProbeThread final {
public:
    ProbeThread()
        : root_(new QObject)
    {
        thread_.setObjectName(QStringLiteral("latency probes"));
        root_->moveToThread(&thread_);
        // Deleted on the thread as it ends, with every socket still open under it.
        QObject::connect(&thread_, &QThread::finished, root_, &QObject::deleteLater);
        thread_.start();
    }
    ~ProbeThread()
    {
        thread_.quit();
        thread_.wait();
    }
    Q_DISABLE_COPY_MOVE(ProbeThread)

    QFuture<std::optional<int>> probe(QString host, quint16 port, std::chrono::milliseconds limit)
    {
        auto outcome = std::make_shared<Outcome>();
        QFuture<std::optional<int>> future = outcome->future();
        QObject* root = root_;
        QMetaObject::invokeMethod(
            root_, [root, outcome, host, port, limit] { start(root, outcome, host, port, limit); },
            Qt::QueuedConnection);
        return future;
    }

private:
    // On the probe thread: the stopwatch runs from the connect attempt to the socket's connected
    // signal, both here, so nothing else delays either end.
    static void start(QObject* root, std::shared_ptr<Outcome> outcome, const QString& host, quint16 port,
        std::chrono::milliseconds limit)
    {
        auto* socket = new QTcpSocket(root);
        auto* deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        auto stopwatch = std::make_shared<QElapsedTimer>();
        auto end = [socket, outcome](std::optional<int> ms) {
            outcome->settle(ms);
            socket->disconnect();
            socket->abort();
            socket->deleteLater();
        };
        QObject::connect(deadline, &QTimer::timeout, socket, [end] { end(std::nullopt); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, [end] { end(std::nullopt); });
        QObject::connect(socket, &QAbstractSocket::connected, socket, [socket, stopwatch, end] {
            const int ms = int(stopwatch->elapsed());
            // Closed, and the close waited for, before the time is given.
            QObject::disconnect(socket, &QAbstractSocket::errorOccurred, nullptr, nullptr);
            QObject::connect(socket, &QAbstractSocket::disconnected, socket, [end, ms] { end(ms); });
            socket->disconnectFromHost();
            if (socket->state() == QAbstractSocket::UnconnectedState)
                end(ms);
        });
        deadline->start(limit);
        stopwatch->start();
        socket->connectToHost(host, port);
    }

    QThread thread_;
    QObject* root_;
};

} // namespace latency

LatencyTestService::LatencyTestService(std::chrono::milliseconds limit)
    : limit_(limit)
    , thread_(std::make_shared<latency::ProbeThread>())
{
}

LatencyTestService::~LatencyTestService() = default;

QCoro::Task<std::optional<int>> LatencyTestService::testLatency(ServerNodePtr node) const
{
    if (!node)
        co_return std::nullopt;
    const QString host = node->server();
    const int port = node->port();
    if (host.isEmpty() || port <= 0 || port > 65535)
        co_return std::nullopt;
    std::shared_ptr<latency::ProbeThread> thread = thread_;
    QFuture<std::optional<int>> future = thread->probe(host, quint16(port), limit_);
    // The probe's own deadline ends it; the thread is kept until it has.
    co_return co_await std::move(future);
}
