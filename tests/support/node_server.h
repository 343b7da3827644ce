#pragma once

#include "engine/server_node.h"
#include "support/node_process.h"

#include <QHttpServer>
#include <QString>

#include <memory>

namespace tst {

// A vmess node's server on 127.0.0.1: Debian's v2ray with one inbound and a direct outbound. The
// names in `hosts` resolve to 127.0.0.1 on the node side only, so a page served under such a name
// is reachable through the node and through nothing else; v2ray asks other names of the loopback
// resolver at `dnsPort` (none when 0).
class VmessNodeServer {
public:
    explicit VmessNodeServer(QString folder);
    ~VmessNodeServer();
    Q_DISABLE_COPY_MOVE(VmessNodeServer)

    // Starts v2ray and waits until its port accepts; false with its output in the log otherwise.
    bool start(const QStringList& hosts, int dnsPort = 0);
    // Stopped, not ended: its port stays taken and answers nothing.
    void pause() { process_.pause(); }
    void stop() { process_.stop(); }

    int port() const { return process_.port(); }
    // The share link of the node, named `name`.
    QString link(const QString& name) const;
    ServerNodePtr node(const QString& name) const;
    // What v2ray wrote so far (its access log goes to its output).
    QString output();

    static const QString userId;

private:
    QString folder_;
    NodeProcess process_;
    QString collected_;
};

// An exit-address echo: answers every GET with `address` as plain text.
class EchoServer {
public:
    explicit EchoServer(QByteArray address);
    int port() const { return port_; }
    int hits() const { return hits_; }

private:
    QHttpServer server_;
    int port_ = 0;
    int hits_ = 0;
};

} // namespace tst
