#pragma once

#include <QCoroTask>
#include <QString>

#include <chrono>

class QTcpSocket;

namespace tcp {

// Connects the socket to host:port (a host name is looked up first). True once connected; false
// as soon as the connect fails (refused, unreachable, no such host) or when `limit` passes.
QCoro::Task<bool> connectWithin(QTcpSocket* socket, QString host, quint16 port, std::chrono::milliseconds limit);

} // namespace tcp
