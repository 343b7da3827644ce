#include "support/proxy_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace tst {

Fetched fetchThrough(const QNetworkProxy& proxy, const QUrl& url, int limitMs)
{
    QNetworkAccessManager nam;
    nam.setProxy(proxy);
    QNetworkRequest request(url);
    request.setTransferTimeout(limitMs);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs + 2000, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Fetched out;
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->isOpen() ? reply->readAll() : QByteArray();
    out.error = reply->isFinished() ? reply->errorString() : QStringLiteral("not finished");
    if (reply->isFinished() && reply->error() == QNetworkReply::NoError)
        out.error.clear();
    reply->abort();
    reply->deleteLater();
    return out;
}

Fetched fetchThrough(int httpPort, const QUrl& url, int limitMs)
{
    return fetchThrough(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), quint16(httpPort)), url, limitMs);
}

} // namespace tst
