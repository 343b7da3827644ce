/*
 * Feeds each client a large body while keeping little of it in memory. serve() collects the
 * request head, then either answers a fixed path whole or writes a response head and starts
 * pump(); each bytesWritten signal counts progress and calls pump() again. The state of one
 * response lives in dynamic properties on its socket, while the totals are shared by all
 * connections. Everything runs on signals, so the thread's event loop must turn for data to flow.
 */
#include "support/flood_server.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>

namespace tst {

namespace {
// What waits in Qt's write buffer (not counted as sent) and in the kernel's send buffer (counted).
constexpr qint64 pending = 1024 * 1024;
// Kept small because bytes the kernel has accepted count as sent even if the peer has not read
// them.
constexpr qint64 sendBuffer = 256 * 1024;
constexpr qint64 piece = 256 * 1024;
} // namespace

FloodServer::FloodServer(Options options)
    : options_(std::move(options))
{
    // Port 0 lets the system pick a free port, which origin() reads back.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection())
            serve(socket);
    });
}

FloodServer::~FloodServer()
{
    server_.close();
}

QString FloodServer::origin() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

void FloodServer::serve(QTcpSocket* socket)
{
    ++open_;
    socket->setParent(this);
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(sendBuffer));
    auto head = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        --open_;
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, head] {
        // The request has been answered: head was cut right after its blank line, so whatever else
        // arrives is read and dropped.
        if (head->endsWith("\r\n\r\n"))
            return void(socket->readAll());
        *head += socket->readAll();
        if (!head->contains("\r\n\r\n"))
            return;
        head->truncate(head->indexOf("\r\n\r\n") + 4);
        ++requests_;
        const QByteArray path = head->split(' ').value(1);
        paths_ << path;
        if (const auto it = options_.fixed.constFind(path); it != options_.fixed.constEnd()) {
            socket->setProperty("fixed", true);
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + options_.contentType
                + "\r\nContent-Length: " + QByteArray::number(it->size()) + "\r\nConnection: close\r\n\r\n" + *it);
            socket->disconnectFromHost();
            return;
        }
        QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: " + options_.contentType + "\r\n";
        if (options_.announceLength)
            answer += "Content-Length: " + QByteArray::number(options_.total) + "\r\n";
        answer += "Connection: close\r\n\r\n";
        socket->write(answer);
        // Only the response head is waiting here, so this is the number of bytes to leave out of
        // sent_. It must be taken before pump() adds body bytes.
        socket->setProperty("bodyStart", socket->bytesToWrite());
        pump(socket);
    });
    connect(socket, &QTcpSocket::bytesWritten, this, [this, socket](qint64 bytes) {
        if (socket->property("fixed").toBool())
            return;
        // The head's bytes are not body.
        qint64 head = socket->property("bodyStart").toLongLong();
        // With 80 head bytes outstanding and 1000 written, bodyStart drops to 0 and sent_ grows by
        // 920.
        const qint64 headPart = qMin(head, bytes);
        socket->setProperty("bodyStart", head - headPart);
        sent_ += bytes - headPart;
        pump(socket);
    });
}

void FloodServer::pump(QTcpSocket* socket)
{
    qint64 queued = socket->property("queued").toLongLong();
    // Tops the buffer up only while it is below 1 MiB, so a peer that stops reading stops the loop
    // too. With no prefix and the default total, the first call queues four 256 KiB pieces.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < pending
        && queued < options_.total) {
        QByteArray chunk;
        if (queued < options_.prefix.size())
            chunk = options_.prefix.mid(queued, piece);
        else
            chunk = QByteArray(int(qMin(piece, options_.total - queued)), 'A');
        socket->write(chunk);
        queued += chunk.size();
    }
    socket->setProperty("queued", queued);
    // Closes only once the buffer has drained; until then bytesWritten keeps calling back here.
    if (queued >= options_.total && socket->bytesToWrite() == 0)
        socket->disconnectFromHost();
}

} // namespace tst
