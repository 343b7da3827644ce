#include "engine/reachable_address.h"

#include "engine/doh_resolver.h"
#include "engine/tcp_connect.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTcpSocket>

#include <memory>

namespace {
class LookupDone final : public QObject {
    Q_OBJECT
signals:
    void done(const QHostInfo& info);
};

bool isUdpOnly(const QString& type)
{
    const QString t = type.toLower();
    return t == u"hysteria2" || t == u"hy2" || t == u"tuic" || t == u"wireguard" || t == u"wg";
}

QCoro::Task<bool> probe(QString address, int port, std::chrono::milliseconds limit)
{
    auto socket = std::make_unique<QTcpSocket>();
    const bool connected = co_await tcp::connectWithin(socket.get(), address, quint16(port), limit);
    socket->abort();
    co_return connected;
}
} // namespace

bool ReachableAddress::isIpAddress(const QString& text)
{
    static const QRegularExpression dotted(QStringLiteral("^(\\d{1,3}\\.){3}\\d{1,3}$"));
    return text.contains(u':') || dotted.match(text).hasMatch();
}

QCoro::Task<QStringList> ReachableAddress::systemLookup(QString host)
{
    auto receiver = std::make_unique<LookupDone>();
    LookupDone* signalling = receiver.get();
    QHostInfo::lookupHost(host, signalling, [signalling](const QHostInfo& info) { emit signalling->done(info); });
    const QHostInfo info = co_await qCoro(signalling, &LookupDone::done);
    QStringList addresses;
    if (info.error() == QHostInfo::NoError)
        for (const QHostAddress& address : info.addresses())
            addresses << address.toString();
    co_return addresses;
}

QCoro::Task<std::optional<QString>> ReachableAddress::pickReachableIp(ServerNodePtr node, Options options)
{
    if (!node || node->server().isEmpty() || isIpAddress(node->server()) || isUdpOnly(node->type()))
        co_return std::nullopt;
    if (node->port() <= 0 || node->port() > 65535)
        co_return std::nullopt;
    const QString host = node->server();
    const HostLookup system = options.systemLookup ? options.systemLookup : HostLookup(&ReachableAddress::systemLookup);
    const DohLookup doh = options.dohLookup ? options.dohLookup : DohLookup(&DohResolver::resolve);

    QStringList candidates;
    try {
        auto lookup = system(host);
        for (const QString& address : co_await std::move(lookup))
            if (!candidates.contains(address))
                candidates << address;
    } catch (...) {
    }
    try {
        auto lookup = doh(host);
        if (const auto address = co_await std::move(lookup);
            address && !address->isEmpty() && !candidates.contains(*address))
            candidates << *address;
    } catch (...) {
    }

    for (const QString& candidate : candidates.mid(0, options.maxProbes)) {
        auto attempt = probe(candidate, node->port(), options.probeTimeout);
        if (co_await std::move(attempt))
            co_return candidate;
    }
    co_return std::nullopt;
}

#include "reachable_address.moc"
