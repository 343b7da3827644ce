#include "engine/tcp_connect.h"

#include <QCoroSignal>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace {
class ConnectOutcome final : public QObject {
    Q_OBJECT
signals:
    void settled();
};
} // namespace

namespace tcp {

QCoro::Task<bool> connectWithin(QTcpSocket* socket, QString host, quint16 port, std::chrono::milliseconds limit)
{
    // QCoro's waitForConnected waits out its whole limit after a refusal; this ends at the first
    // error instead.
    auto outcome = std::make_unique<ConnectOutcome>();
    auto result = std::make_shared<std::optional<bool>>();
    ConnectOutcome* signalling = outcome.get();
    QObject::connect(socket, &QTcpSocket::connected, signalling, [result, signalling] {
        if (!*result) {
            *result = true;
            emit signalling->settled();
        }
    });
    QObject::connect(socket, &QAbstractSocket::errorOccurred, signalling, [result, signalling] {
        if (!*result) {
            *result = false;
            emit signalling->settled();
        }
    });
    socket->connectToHost(host, port);
    if (!*result) {
        auto waiting = qCoro(signalling, &ConnectOutcome::settled, limit);
        co_await std::move(waiting);
    }
    co_return result->value_or(false);
}

} // namespace tcp

#include "tcp_connect.moc"
