#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

namespace tst {

// A resolver for the cores under test: answers every A question with 127.0.0.1 and every other
// one with no address, so that nothing asks a resolver of the machine's.
class LoopbackDns final : public QObject {
public:
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    int port() const { return socket_.localPort(); }
    int questions() const { return questions_; }

private:
    void answer();

    QUdpSocket socket_;
    int questions_ = 0;
};

} // namespace tst
