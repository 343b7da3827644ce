#include "support/local_ports.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tst {

namespace {

constexpr int firstPort = 20000;
constexpr int blockSize = 100;
constexpr int blockCount = 120;
constexpr int stride = 4;

// A block is taken by listening on its first port. The socket is never closed: the system lets it
// go when the process ends, however it ends, and it is not handed to child processes.
bool claim(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 1) == 0)
        return true;
    ::close(fd);
    return false;
}

bool isFree(int port)
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, quint16(port));
}

// The first port of a block of ours, trying the blocks from `start` on; 0 when all are taken.
int claimBlock(int& start)
{
    for (int i = 0; i < blockCount; ++i) {
        const int candidate = firstPort + start * blockSize;
        start = (start + 1) % blockCount;
        if (claim(candidate))
            return candidate;
    }
    return 0;
}

} // namespace

int localPort()
{
    static int start = int(QRandomGenerator::global()->bounded(blockCount));
    static int block = 0;
    static int next = 0;
    for (;;) {
        while (block && next + stride <= block + blockSize) {
            const int port = next;
            next += stride;
            if (isFree(port))
                return port;
        }
        block = claimBlock(start);
        if (!block)
            return 0;
        next = block + 1;
    }
}

void answerSocksGreetings(QTcpServer* server)
{
    QObject::connect(server, &QTcpServer::newConnection, server, [server] {
        while (QTcpSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                if (socket->bytesAvailable() >= 3 && socket->read(3) == QByteArray("\x05\x01\x00", 3))
                    socket->write(QByteArray("\x05\x00", 2));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool accepts(int port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, quint16(port));
    return socket.waitForConnected(200);
}

} // namespace tst
