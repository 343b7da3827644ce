#pragma once

#include "core/errors.h"

#include <QByteArray>
#include <QObject>

class QNetworkReply;

// The answer was larger than the download allows; the transfer was cut off and nothing of it kept.
class AnswerTooLargeError final : public NetworkError {
public:
    explicit AnswerTooLargeError(qint64 maxBytes);
    qint64 maxBytes() const { return maxBytes_; }

private:
    qint64 maxBytes_;
};

// Reads a reply's body as it arrives and aborts the reply as soon as more than maxBytes came (or
// its Content-Length announces more), so that an answer past the limit is never held whole. Qt
// reads the socket only while little waits unread, so the client holds about the limit at most.
class ReplyBodyLimit final : public QObject {
public:
    // Belongs to the reply and goes with it.
    ReplyBodyLimit(QNetworkReply* reply, qint64 maxBytes);

    bool exceeded() const { return exceeded_; }
    qint64 maxBytes() const { return maxBytes_; }
    // The whole body once the reply finished; empty when the limit was passed.
    QByteArray take();

private:
    void readSome();
    void overflow();

    QNetworkReply* reply_;
    qint64 maxBytes_;
    QByteArray body_;
    bool exceeded_ = false;
};
