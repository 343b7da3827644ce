#include "support/node_process.h"

#include "support/local_ports.h"
#include "support/test_helpers.h"

#include <QDir>

#include <csignal>

namespace tst {

NodeProcess::NodeProcess()
    : port_(localPort())
{
}

NodeProcess::~NodeProcess()
{
    stop();
}

bool NodeProcess::startV2ray(const QString& folder, const Json& inbound, const QStringList& hosts, int dnsPort)
{
    Json hostTable = Json::object();
    for (const QString& host : hosts)
        hostTable[json::toStd(host)] = "127.0.0.1";
    Json in = inbound;
    in["listen"] = "127.0.0.1";
    in["port"] = port_;
    Json config = Json::object();
    config["log"] = Json {{"loglevel", "warning"}, {"access", ""}};
    config["dns"] = Json {{"hosts", hostTable}};
    if (dnsPort > 0)
        config["dns"]["servers"] = Json::array({Json {{"address", "127.0.0.1"}, {"port", dnsPort}}});
    config["inbounds"] = Json::array({in});
    config["outbounds"]
        = Json::array({Json {{"protocol", "freedom"}, {"settings", Json {{"domainStrategy", "UseIPv4"}}}}});
    const QString path = QDir(folder).filePath(QStringLiteral("server-%1.json").arg(port_));
    if (!writeFile(path, json::dumpBytes(config)))
        return false;
    return launch(QStringLiteral("v2ray"), {QStringLiteral("-config"), path});
}

bool NodeProcess::startShadowsocks(const QString& password, int dnsPort)
{
    return launch(QStringLiteral("ss-server"),
        {QStringLiteral("-s"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port_),
            QStringLiteral("-k"), password, QStringLiteral("-m"), QStringLiteral("aes-256-gcm"), QStringLiteral("-d"),
            QStringLiteral("127.0.0.1:%1").arg(dnsPort)});
}

void NodeProcess::pause()
{
    // Without a process its id is 0, and a signal to 0 would stop this test's whole process group.
    if (process_.processId() > 0)
        ::kill(pid_t(process_.processId()), SIGSTOP);
}

void NodeProcess::stop()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    if (process_.processId() > 0)
        ::kill(pid_t(process_.processId()), SIGCONT);
    process_.kill();
    process_.waitForFinished(3000);
}

bool NodeProcess::launch(const QString& program, const QStringList& args)
{
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(program, args);
    if (!process_.waitForStarted(5000))
        return false;
    return waitFor([this] { return accepts(port_) || process_.state() == QProcess::NotRunning; })
        && process_.state() == QProcess::Running;
}

} // namespace tst
