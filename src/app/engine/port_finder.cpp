#include "engine/port_finder.h"

#include <QHostAddress>
#include <QTcpServer>

int PortFinder::findAvailablePort(int start, const Probe& canBind)
{
    for (int port = start; port < 65535; ++port)
        if (canBind(port))
            return port;
    return start;
}

bool PortFinder::canBindLoopback(int port)
{
    if (port <= 0 || port > 65535)
        return false;
    QTcpServer server;
    server.setMaxPendingConnections(0);
    const bool ok = server.listen(QHostAddress::LocalHost, quint16(port));
    server.close();
    return ok;
}
