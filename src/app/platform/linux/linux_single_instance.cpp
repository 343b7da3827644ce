#include "platform/linux/linux_single_instance.h"

#include "core/log.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {
// The longest line the first instance reads before giving up on a connection.
constexpr qint64 maxRequestBytes = 256;

bool fillAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() >= qsizetype(sizeof(address.sun_path)))
        return false;
    std::memset(&address, 0, sizeof(address));
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

timeval toTimeval(std::chrono::milliseconds ms)
{
    timeval tv {};
    tv.tv_sec = time_t(ms.count() / 1000);
    tv.tv_usec = suseconds_t((ms.count() % 1000) * 1000);
    return tv;
}
} // namespace

std::unique_ptr<SingleInstance> SingleInstance::create()
{
    return std::make_unique<LinuxSingleInstance>();
}

LinuxSingleInstance::LinuxSingleInstance()
    : LinuxSingleInstance(Options {})
{
}

LinuxSingleInstance::LinuxSingleInstance(Options options)
    : options_(std::move(options))
{
}

LinuxSingleInstance::~LinuxSingleInstance()
{
    release();
}

void LinuxSingleInstance::release()
{
    delete server_.data();
    if (listenFd_ >= 0)
        ::close(listenFd_);
    listenFd_ = -1;
    if (lockFd_ >= 0)
        ::close(lockFd_);
    lockFd_ = -1;
}

QString LinuxSingleInstance::lockPath() const
{
    return folder_ + u'/' + QString::fromLatin1(mutexName) + QStringLiteral(".lock");
}

QString LinuxSingleInstance::socketPath() const
{
    return folder_ + u'/' + QString::fromLatin1(messageWindowName);
}

SingleInstance::Role LinuxSingleInstance::acquire()
{
    folder_ = options_.runtimeFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)
                                               : options_.runtimeFolder;
    if (folder_.isEmpty()) {
        applog::line(u"[Host]", QStringLiteral("no runtime folder: running without the single-instance guard"));
        return Role::first;
    }
    lockFd_ = ::open(QFile::encodeName(lockPath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd_ < 0) {
        applog::line(u"[Host]",
            QStringLiteral("cannot open the instance lock: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return Role::first;
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            applog::line(u"[Host]",
                QStringLiteral("cannot take the instance lock: ") + QString::fromLocal8Bit(std::strerror(errno)));
            return Role::first;
        }
        ::close(lockFd_);
        lockFd_ = -1;
        handOver();
        return Role::second;
    }

    // We hold the lock, so a socket file left here belongs to a first instance that has ended.
    sockaddr_un address {};
    if (!fillAddress(socketPath(), address))
        return Role::first;
    ::unlink(address.sun_path);
    listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return Role::first;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || ::chmod(address.sun_path, 0600) != 0 || ::listen(listenFd_, 8) != 0) {
        ::close(listenFd_);
        listenFd_ = -1;
    }
    // Until serve() runs, a second instance's connection waits in the queue (and its wait for the
    // answer may run out, which it retries), as a send to a busy window would.
    return Role::first;
}

void LinuxSingleInstance::serve(QWidget*, std::function<void()> onShow)
{
    if (listenFd_ < 0)
        return;
    server_ = new QLocalServer;
    if (!server_->listen(qintptr(listenFd_))) {
        applog::line(u"[Host]", QStringLiteral("cannot serve the show request: ") + server_->errorString());
        delete server_.data();
        return;
    }
    listenFd_ = -1; // the server owns it now
    auto handler = std::make_shared<std::function<void()>>(std::move(onShow));
    QObject::connect(server_, &QLocalServer::newConnection, server_, [server = server_.data(), handler] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, handler] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > maxRequestBytes)
                        socket->abort();
                    return;
                }
                const QByteArray line = socket->readLine(maxRequestBytes).trimmed();
                if (line == SingleInstance::showMessageName) {
                    if (*handler)
                        (*handler)();
                    socket->write("ok\n");
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool LinuxSingleInstance::sendOnce()
{
    sockaddr_un address {};
    if (!fillAddress(socketPath(), address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const timeval limit = toTimeval(options_.sendLimit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    bool ok = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const QByteArray request = QByteArray(showMessageName) + '\n';
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            char answer[8] = {};
            ssize_t got = 0;
            while (got < 3) {
                const ssize_t n = ::recv(fd, answer + got, size_t(3 - got), 0);
                if (n <= 0)
                    break;
                got += n;
            }
            ok = got == 3 && std::memcmp(answer, "ok\n", 3) == 0;
        }
    }
    ::close(fd);
    return ok;
}

bool LinuxSingleInstance::handOver()
{
    for (int i = 0; i < options_.tries; ++i) {
        ++triesMade_;
        if (sendOnce()) {
            delivered_ = true;
            return true;
        }
        std::this_thread::sleep_for(options_.pause);
    }
    return false;
}
