#include "engine/exit_address_probe.h"

#include "core/service_endpoints.h"

#include <QCoroSignal>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

#include <memory>

namespace {

QCoro::Task<std::optional<QString>> attempt(QUrl url, std::optional<int> proxyPort, ExitAddressProbe::Options options)
{
    auto client = std::make_unique<QNetworkAccessManager>();
    client->setProxy(proxyPort
            ? QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(*proxyPort))
            : QNetworkProxy(QNetworkProxy::NoProxy));
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "curl/8.0");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(int(options.limit.count()));
    QNetworkReply* reply = client->get(request);
    reply->setReadBufferSize(ExitAddressProbe::maxBody * 2);

    QByteArray body;
    bool tooLong = false;
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, &body, &tooLong] {
        body += reply->read(ExitAddressProbe::maxBody + 1 - body.size());
        if (body.size() > ExitAddressProbe::maxBody) {
            tooLong = true;
            reply->abort();
        }
    });
    // No answer header within the connect limit: the service or the route is not there.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [reply] {
        if (!reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            reply->abort();
    });
    connectTimer.start(options.connectLimit);
    if (!reply->isFinished())
        co_await qCoro(reply, &QNetworkReply::finished, options.limit);
    connectTimer.stop();

    std::optional<QString> result;
    if (reply->isFinished() && !tooLong && reply->error() == QNetworkReply::NoError
        && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) {
        body += reply->read(ExitAddressProbe::maxBody + 1 - body.size());
        if (body.size() <= ExitAddressProbe::maxBody)
            result = ExitAddressProbe::addressIn(body);
    }
    QObject::disconnect(reply, nullptr, nullptr, nullptr);
    reply->abort();
    co_return result;
}

} // namespace

QCoro::Task<std::optional<QString>> ExitAddressProbe::probe(int httpPort, bool tunEnabled)
{
    return probe(httpPort, tunEnabled, Options {});
}

QCoro::Task<std::optional<QString>> ExitAddressProbe::probe(int httpPort, bool tunEnabled, Options options)
{
    const QStringList urls = options.urls ? *options.urls : ServiceEndpoints::exitEchoUrls();
    QList<std::optional<int>> routes {httpPort};
    if (tunEnabled)
        routes << std::nullopt;
    for (const std::optional<int>& route : routes) {
        for (const QString& url : urls) {
            try {
                std::optional<QString> found = co_await attempt(QUrl(url), route, options);
                if (found)
                    co_return found;
            } catch (...) {
            }
        }
    }
    co_return std::nullopt;
}

std::optional<QString> ExitAddressProbe::addressIn(const QByteArray& body)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = QString(decoder.decode(body)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    QHostAddress address;
    // Only plain addresses: no scope, no brackets, no port.
    if (text.contains(u'%') || !address.setAddress(text))
        return std::nullopt;
    if (address.protocol() == QAbstractSocket::IPv4Protocol)
        return text.count(u'.') == 3 ? std::optional<QString>(text) : std::nullopt;
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return std::nullopt;
    return text;
}
