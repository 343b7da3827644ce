#include "support/local_ports.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>

namespace tst {

int localPort()
{
    static int next = 20000 + int(QRandomGenerator::global()->bounded(12000));
    for (int tries = 0; tries < 12000; ++tries) {
        const int port = next;
        next = next + 1 >= 32000 ? 20000 : next + 1;
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(port)))
            return port;
    }
    return 0;
}

} // namespace tst
