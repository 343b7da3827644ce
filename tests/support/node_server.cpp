#include "support/node_server.h"

#include "core/json.h"
#include "support/local_ports.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTcpSocket>

namespace tst {

const QString VmessNodeServer::userId = QStringLiteral("b831381d-6324-4d53-ad4f-8cda48b30811");

VmessNodeServer::VmessNodeServer(QString folder)
    : folder_(std::move(folder))
{
}

VmessNodeServer::~VmessNodeServer() = default;

bool VmessNodeServer::start(const QStringList& hosts, int dnsPort)
{
    const Json in {{"protocol", "vmess"},
        {"settings", Json {{"clients", Json::array({Json {{"id", json::toStd(userId)}, {"alterId", 0}}})}}}};
    const bool up = process_.startV2ray(folder_, in, hosts, dnsPort);
    if (!up)
        qWarning().noquote() << "node server did not start:" << output();
    return up;
}

QString VmessNodeServer::link(const QString& name) const
{
    const Json share {{"v", "2"}, {"ps", json::toStd(name)}, {"add", "127.0.0.1"},
        {"port", json::toStd(QString::number(port()))}, {"id", json::toStd(userId)}, {"aid", "0"}, {"net", "tcp"},
        {"type", "none"}, {"host", ""}, {"path", ""}, {"tls", ""}};
    return QStringLiteral("vmess://") + QString::fromLatin1(json::dumpBytes(share).toBase64());
}

ServerNodePtr VmessNodeServer::node(const QString& name) const
{
    const ServerNodeList nodes = ServerNode::parseFromContent(link(name));
    return nodes.size() == 1 ? nodes.first() : nullptr;
}

QString VmessNodeServer::output()
{
    collected_ += process_.output();
    return collected_;
}

EchoServer::EchoServer(QByteArray address)
{
    server_.route(QStringLiteral("/"), [this, address] {
        ++hits_;
        return address;
    });
    server_.route(QStringLiteral("/ip"), [this, address] {
        ++hits_;
        return address;
    });
    port_ = server_.listen(QHostAddress::LocalHost, 0);
}

} // namespace tst
