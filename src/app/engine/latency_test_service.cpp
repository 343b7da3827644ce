#include "engine/latency_test_service.h"

#include "core/async.h"

#include "engine/tcp_connect.h"

#include <QCoroAbstractSocket>
#include <QElapsedTimer>
#include <QTcpSocket>

#include <memory>

namespace {
QCoro::Task<std::optional<int>> measure(QString host, int port, std::chrono::milliseconds limit)
{
    if (host.isEmpty() || port <= 0 || port > 65535)
        co_return std::nullopt;
    auto socket = std::make_unique<QTcpSocket>();
    QElapsedTimer stopwatch;
    stopwatch.start();
    auto connecting = tcp::connectWithin(socket.get(), host, quint16(port), limit);
    const bool connected = co_await std::move(connecting);
    if (!connected)
        co_return std::nullopt;
    const int ms = int(stopwatch.elapsed());
    socket->disconnectFromHost();
    if (socket->state() != QAbstractSocket::UnconnectedState) {
        auto closing = qCoro(socket.get()).waitForDisconnected(limit);
        if (!co_await std::move(closing))
            co_return std::nullopt;
    }
    co_return ms;
}
} // namespace

QCoro::Task<std::optional<int>> LatencyTestService::testLatency(ServerNodePtr node) const
{
    if (!node)
        co_return std::nullopt;
    try {
        auto task = async::withTimeout(measure(node->server(), node->port(), limit_), limit_);
        co_return co_await std::move(task);
    } catch (...) {
        co_return std::nullopt;
    }
}
