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
    , port_(localPort())
{
}

VmessNodeServer::~VmessNodeServer()
{
    stop();
}

bool VmessNodeServer::start(const QStringList& hosts)
{
    Json hostTable = Json::object();
    for (const QString& host : hosts)
        hostTable[json::toStd(host)] = "127.0.0.1";
    Json in {{"protocol", "vmess"}, {"listen", "127.0.0.1"}, {"port", port_},
        {"settings", Json {{"clients", Json::array({Json {{"id", json::toStd(userId)}, {"alterId", 0}}})}}}};
    Json config = Json::object();
    // The access log shows which node carried a request.
    config["log"] = Json {{"loglevel", "warning"}, {"access", ""}};
    config["dns"] = Json {{"hosts", hostTable}};
    config["inbounds"] = Json::array({in});
    config["outbounds"]
        = Json::array({Json {{"protocol", "freedom"}, {"settings", Json {{"domainStrategy", "UseIPv4"}}}}});
    const QString path = QDir(folder_).filePath(QStringLiteral("node-%1.json").arg(port_));
    if (!writeFile(path, json::dumpBytes(config)))
        return false;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(QStringLiteral("v2ray"), {QStringLiteral("-config"), path});
    if (!process_.waitForStarted(5000))
        return false;
    const bool up = waitFor([this] { return accepts(port_) || process_.state() == QProcess::NotRunning; })
        && process_.state() == QProcess::Running;
    if (!up)
        qWarning().noquote() << "node server did not start:" << output();
    return up;
}

void VmessNodeServer::stop()
{
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

QString VmessNodeServer::link(const QString& name) const
{
    const Json share {{"v", "2"}, {"ps", json::toStd(name)}, {"add", "127.0.0.1"},
        {"port", json::toStd(QString::number(port_))}, {"id", json::toStd(userId)}, {"aid", "0"}, {"net", "tcp"},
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
    collected_ += QString::fromUtf8(process_.readAll());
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
