/*
 * Imitates a proxy core inside the test process: starting one reads the ports from its
 * configuration and opens local listeners instead of running a program. The runner hands ownership
 * of each core to the caller and keeps only weak pointers, through which a test can list or crash
 * those still running. Cores read their settings from the runner by reference, so it must outlive
 * them.
 */
#include "support/fake_core.h"

#include "core/json.h"
#include "support/local_ports.h"
#include "support/test_helpers.h"

#include <QDir>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

namespace tst {

class FakeCore final : public ChildProcess {
public:
    FakeCore(FakeCoreRunner& runner, qint64 pid, QList<int> ports)
        : runner_(runner)
        , pid_(pid)
    {
        // The delay lets a test see a core that runs but does not listen yet; with the core as
        // context, the timer does nothing once it is deleted.
        QTimer::singleShot(runner.serveAfter, this, [this, ports] { serve(ports); });
    }

    qint64 processId() const override { return pid_; }
    bool isRunning() const override { return running_; }
    void kill() override
    {
        // Only kill is refused: crashAll calls end directly and so stops such a core too.
        if (!runner_.refuseToEnd)
            end(-1, true);
    }

    void end(int code, bool crashed)
    {
        // A second kill or crash stops here, so finished is emitted at most once.
        if (!running_)
            return;
        running_ = false;
        // Frees the ports at once, before finished is reported.
        listeners_.clear();
        // After the caller's own step, as a process's end is reported.
        QTimer::singleShot(0, this, [this, code, crashed] { emit finished(code, crashed); });
    }

private:
    void serve(const QList<int>& ports)
    {
        // A core ended during the delay must not open its ports afterwards.
        if (!running_)
            return;
        for (int i = 0; i < ports.size(); ++i) {
            auto server = std::make_unique<QTcpServer>();
            // A port that cannot be opened is skipped, but the index still counts it: if the first
            // fails, the second still answers HTTP.
            if (!server->listen(QHostAddress::LocalHost, quint16(ports[i])))
                continue;
            // The first inbound is the SOCKS one (version 5, no authentication), the second the
            // HTTP one.
            if (i == 0)
                tst::answerSocksGreetings(server.get());
            else
                answerRequests(server.get(), runner_.exitAddress);
            listeners_.push_back(std::move(server));
        }
    }

    // Every request through the HTTP inbound gets the exit address, as an echo page reached
    // through the node would answer; nothing goes further.
    static void answerRequests(QTcpServer* server, QByteArray body)
    {
        QObject::connect(server, &QTcpServer::newConnection, server, [server, body] {
            while (QTcpSocket* socket = server->nextPendingConnection()) {
                // A request may arrive in pieces, so its bytes are gathered per connection and
                // freed with the socket.
                auto* seen = new QByteArray;
                QObject::connect(socket, &QObject::destroyed, [seen] { delete seen; });
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, seen, body] {
                    *seen += socket->readAll();
                    // The empty line ends the request's headers; a body after it is not waited
                    // for.
                    if (!seen->contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    FakeCoreRunner& runner_;
    qint64 pid_;
    bool running_ = true;
    std::vector<std::unique_ptr<QTcpServer>> listeners_;
};

bool FakeCoreRunner::placeCore(const QString& programFolder)
{
    return writeFile(QDir(programFolder).filePath(QStringLiteral("bin/xray")), "#!/bin/sh\n");
}

QList<FakeCore*> FakeCoreRunner::running() const
{
    QList<FakeCore*> out;
    // Cores their owners have already deleted read as null and are left out.
    for (const QPointer<FakeCore>& core : cores_)
        if (core && core->isRunning())
            out << core.data();
    return out;
}

void FakeCoreRunner::crashAll()
{
    // The loop runs over a copy, and finished is emitted later from the event loop, so handlers
    // cannot disturb it.
    for (FakeCore* core : running())
        core->end(1, true);
}

QCoro::Task<ProcessResult> FakeCoreRunner::run(QString, QStringList, RunOptions)
{
    ProcessResult result;
    result.started = true;
    result.exitCode = 0;
    co_return result;
}

QCoro::Task<std::unique_ptr<ChildProcess>> FakeCoreRunner::start(QString, QStringList arguments, RunOptions)
{
    // The document's inbounds: SOCKS first, then HTTP.
    QList<int> ports;
    // The last argument is taken as the configuration's path; without readable inbounds the core
    // still counts as running but listens nowhere.
    if (!arguments.isEmpty()) {
        if (const auto doc = json::parse(QByteArrayView(readFile(arguments.last())))) {
            if (const Json* inbounds = json::member(*doc, "inbounds"); inbounds && inbounds->is_array())
                for (const Json& inbound : *inbounds)
                    if (inbound.contains("port") && inbound["port"].is_number_integer())
                        ports << inbound["port"].get<int>();
        }
    }
    // The counter rises before use, so the first core gets process id 700001 and each later one a
    // different id.
    auto core = std::make_unique<FakeCore>(*this, 700000 + ++started_, ports);
    cores_ << QPointer<FakeCore>(core.get());
    co_return std::unique_ptr<ChildProcess>(std::move(core));
}

} // namespace tst
