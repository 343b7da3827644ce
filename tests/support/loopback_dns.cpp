#include "support/loopback_dns.h"

#include <QNetworkDatagram>

namespace tst {

bool LoopbackDns::listen(const QHostAddress& address, quint16 port)
{
    if (!socket_.bind(address, port))
        return false;
    QObject::connect(&socket_, &QUdpSocket::readyRead, this, [this] { answer(); });
    return true;
}

void LoopbackDns::answer()
{
    while (socket_.hasPendingDatagrams()) {
        const QNetworkDatagram d = socket_.receiveDatagram();
        const QByteArray q = d.data();
        if (q.size() < 17)
            continue;
        int i = 12;
        while (i < q.size() && q[i] != 0)
            i += 1 + quint8(q[i]);
        if (i + 5 > q.size())
            continue;
        ++questions_;
        const QByteArray question = q.mid(12, i + 5 - 12);
        const bool a = quint8(q[i + 1]) == 0 && quint8(q[i + 2]) == 1;
        QByteArray r = q.left(2) + QByteArray("\x81\x80\x00\x01", 4) + QByteArray(a ? "\x00\x01" : "\x00\x00", 2)
            + QByteArray(4, '\0') + question;
        if (a)
            r += QByteArray("\xc0\x0c\x00\x01\x00\x01\x00\x00\x00\x3c\x00\x04\x7f\x00\x00\x01", 16);
        socket_.writeDatagram(r, d.senderAddress(), d.senderPort());
    }
}

} // namespace tst
