#include "panel/http_attempt.h"

#include <QCoroNetworkReply>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

NetworkError::Kind kindOf(QNetworkReply::NetworkError code)
{
    switch (code) {
    case QNetworkReply::SslHandshakeFailedError:
        return NetworkError::Kind::handshake;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::UnknownProxyError:
        return NetworkError::Kind::socket;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
    case QNetworkReply::ProtocolFailure:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
        return NetworkError::Kind::protocol;
    default:
        return NetworkError::Kind::httpClient;
    }
}

// A request body that can be read once only. Qt's HTTP client sends a request again on a new
// connection when the old one closes before the answer, even a POST that the server may already
// have carried out; a body that cannot be rewound turns that into a failure instead.
class OneShotBody final : public QIODevice {
public:
    explicit OneShotBody(QByteArray data)
        : data_(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char* out, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(data_.size()) - pos_);
        if (n <= 0)
            return pos_ >= data_.size() ? -1 : 0;
        memcpy(out, data_.constData() + pos_, size_t(n));
        pos_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray data_;
    qint64 pos_ = 0;
};

// The error's name only: Qt's own error strings can carry the address with its query.
QString describe(QNetworkReply::NetworkError code)
{
    const char* key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(code);
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError %1").arg(int(code));
}

} // namespace

std::optional<QByteArray> HttpResponse::header(QByteArrayView name) const
{
    for (const auto& [k, v] : headers)
        if (QByteArrayView(k).compare(name, Qt::CaseInsensitive) == 0)
            return v;
    return std::nullopt;
}

HttpTransportError::HttpTransportError(Kind kind, QNetworkReply::NetworkError code, QString message)
    : NetworkError(kind, std::move(message))
    , code_(code)
{
}

bool HttpTransportError::beforeSending() const
{
    return code_ == QNetworkReply::ConnectionRefusedError || code_ == QNetworkReply::HostNotFoundError
        || code_ == QNetworkReply::SslHandshakeFailedError;
}

bool HttpTransportError::redirectRefused() const
{
    return code_ == QNetworkReply::TooManyRedirectsError || code_ == QNetworkReply::InsecureRedirectError;
}

namespace {
// The coroutine resumes inside the reply's own signals: delete the client only once they return.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
} // namespace

QCoro::Task<HttpResponse> httpAttempt(HttpAttemptOptions options)
{
    std::unique_ptr<QNetworkAccessManager, DeleteLater> manager(new QNetworkAccessManager);
    manager->setProxy(QNetworkProxy::NoProxy);

    QNetworkRequest request(options.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, options.redirects);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    for (const auto& [name, value] : options.headers)
        request.setRawHeader(name, value);

    // The reply is a child of the client and goes with it.
    QNetworkReply* reply = nullptr;
    if (options.method == "GET") {
        reply = manager->get(request);
    } else {
        request.setHeader(QNetworkRequest::ContentLengthHeader, options.body.size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        auto* body = new OneShotBody(options.body);
        body->setParent(manager.get());
        reply = manager->sendCustomRequest(request, options.method, body);
    }

    auto* received = new ReplyBodyLimit(reply, options.maxBodyBytes);

    // Qt's transfer time-out only limits inactivity; this limits the whole attempt.
    auto timedOut = std::make_shared<bool>(false);
    QTimer::singleShot(options.limit, reply, [reply, timedOut] {
        *timedOut = true;
        reply->abort();
    });

    co_await reply;

    if (received->exceeded())
        throw AnswerTooLargeError(options.maxBodyBytes);
    if (*timedOut)
        throw TimeoutError();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const auto code = reply->error();
    // Codes 201-299 and 401-499 (and 302 for a 400) only restate the HTTP status: the answer stands.
    // Every other code is a failure of the transfer, even after a status line arrived (an answer cut
    // short).
    const bool statusOnly = status.isValid()
        && ((code >= 201 && code <= 299) || (code >= 401 && code <= 499)
            || code == QNetworkReply::ProtocolInvalidOperationError);
    if (code != QNetworkReply::NoError && !statusOnly)
        throw HttpTransportError(kindOf(code), code, describe(code));
    if (!status.isValid())
        throw HttpTransportError(
            NetworkError::Kind::protocol, QNetworkReply::ProtocolFailure, describe(QNetworkReply::ProtocolFailure));
    HttpResponse response;
    response.status = status.toInt();
    response.headers = reply->rawHeaderPairs();
    response.body = received->take();
    if (received->exceeded())
        throw AnswerTooLargeError(options.maxBodyBytes);
    co_return response;
}
