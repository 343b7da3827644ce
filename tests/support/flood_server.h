#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace tst {

// An HTTP server on 127.0.0.1 that answers every request with 200 and a body far larger than any
// download may take, written as the peer reads it: the body starts with `prefix` and goes on with
// filler until `total` bytes. It counts what the peer took in (the bytes the server managed to
// send), so a test sees whether the client cut the answer off or read it to the end.
class FloodServer final : public QObject {
    Q_OBJECT
public:
    struct Options {
        QByteArray prefix;
        qint64 total = 512ll * 1024 * 1024;
        // With a Content-Length header announcing `total`; else the end of the body is the close.
        bool announceLength = false;
        QByteArray contentType = "text/plain";
        // Paths answered with these whole bodies instead (a signed manifest beside a flooded file).
        QHash<QByteArray, QByteArray> fixed;
    };

    explicit FloodServer(Options options);
    ~FloodServer() override;

    QString origin() const;
    QString url(const QString& path) const { return origin() + path; }
    int requests() const { return requests_; }
    // Flooded body bytes written to peers, summed over every request.
    qint64 sent() const { return sent_; }
    // Each connection has ended (the peer closed or aborted it, or the body was complete).
    bool allClosed() const { return open_ == 0; }
    // The paths asked for, in order.
    QList<QByteArray> paths() const { return paths_; }

private:
    void serve(QTcpSocket* socket);
    void pump(QTcpSocket* socket);

    Options options_;
    QTcpServer server_;
    int requests_ = 0;
    int open_ = 0;
    qint64 sent_ = 0;
    QList<QByteArray> paths_;
};

} // namespace tst
