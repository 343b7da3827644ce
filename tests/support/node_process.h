#pragma once

#include "core/json.h"

#include <QProcess>
#include <QString>

namespace tst {

// A node's server for the end-to-end suites: Debian's v2ray with one inbound and a direct
// outbound, or ss-server, on 127.0.0.1. The names in `hosts` resolve to 127.0.0.1 on the node
// side; v2ray asks every other name of the loopback resolver at `dnsPort` (none when 0), never of
// the system's.
class NodeProcess {
public:
    NodeProcess();
    ~NodeProcess();
    Q_DISABLE_COPY_MOVE(NodeProcess)

    // `inbound` gets this server's address and port. v2ray's access log goes to its output, which
    // shows which node carried a request.
    bool startV2ray(const QString& folder, const Json& inbound, const QStringList& hosts, int dnsPort = 0);
    bool startShadowsocks(const QString& password, int dnsPort);
    // Stopped, not ended: its port stays taken (so no local port takes its place) and answers nothing.
    void pause();
    void stop();

    int port() const { return port_; }
    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    bool launch(const QString& program, const QStringList& args);

    QProcess process_;
    int port_;
};

} // namespace tst
