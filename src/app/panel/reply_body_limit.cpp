#include "panel/reply_body_limit.h"

#include <QNetworkReply>

namespace {
// What Qt may hold unread before it stops reading the socket.
constexpr qint64 readBufferBytes = 256 * 1024;
} // namespace

AnswerTooLargeError::AnswerTooLargeError(qint64 maxBytes)
    : NetworkError(Kind::protocol, QStringLiteral("Answer larger than %1 bytes").arg(maxBytes))
    , maxBytes_(maxBytes)
{
}

ReplyBodyLimit::ReplyBodyLimit(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply)
    , reply_(reply)
    , maxBytes_(maxBytes)
{
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes_)
            overflow();
    });
    connect(reply, &QNetworkReply::readyRead, this, [this] { readSome(); });
}

void ReplyBodyLimit::readSome()
{
    if (exceeded_)
        return;
    // One byte past the limit is enough to know.
    const QByteArray piece = reply_->read(maxBytes_ + 1 - body_.size());
    body_ += piece;
    if (body_.size() > maxBytes_)
        overflow();
}

void ReplyBodyLimit::overflow()
{
    exceeded_ = true;
    body_ = QByteArray();
    reply_->abort();
}

QByteArray ReplyBodyLimit::take()
{
    readSome();
    if (exceeded_)
        return {};
    return std::exchange(body_, QByteArray());
}
