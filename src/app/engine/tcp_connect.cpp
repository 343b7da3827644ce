#include "engine/tcp_connect.h"

#include "core/completion.h"

#include <QTcpSocket>

namespace tcp {

QCoro::Task<bool> connectWithin(QTcpSocket* socket, QString host, quint16 port, std::chrono::milliseconds limit)
{
    // QCoro's waitForConnected waits out its whole limit after a refusal; this ends at the first
    // error instead.
    Completion<bool> outcome;
    QObject context;
    QObject::connect(socket, &QTcpSocket::connected, &context, [outcome]() mutable { outcome.complete(true); });
    QObject::connect(
        socket, &QAbstractSocket::errorOccurred, &context, [outcome]() mutable { outcome.complete(false); });
    socket->connectToHost(host, port);
    const bool settled = co_await outcome.settledWithin(limit);
    if (!settled)
        co_return false;
    co_return co_await outcome.wait();
}

} // namespace tcp
