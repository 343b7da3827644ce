#include "platform/system_quit_requests.h"

#include "core/log.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end of the pair, for the handler: the only thing a signal handler may safely do here
// is write(2) the signal's number.
volatile sig_atomic_t handlerFd = -1;

void onSignal(int number)
{
    const int saved = errno;
    const int fd = handlerFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(number);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

constexpr std::array<int, 3> handled {SIGTERM, SIGINT, SIGHUP};

QString nameOf(int number)
{
    switch (number) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    }
    return QStringLiteral("signal %1").arg(number);
}

class SignalQuitRequests final : public SystemQuitRequests {
public:
    SignalQuitRequests()
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_.data()) != 0) {
            applog::line(u"[Signals]", QStringLiteral("cannot listen for quit signals"));
            fds_ = {-1, -1};
            return;
        }
        notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drain(); });
        handlerFd = fds_[0];
        for (std::size_t i = 0; i < handled.size(); ++i) {
            struct sigaction action { };
            action.sa_handler = onSignal;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            ::sigaction(handled[i], &action, &previous_[i]);
        }
    }

    ~SignalQuitRequests() override
    {
        if (fds_[0] < 0)
            return;
        for (std::size_t i = 0; i < handled.size(); ++i)
            ::sigaction(handled[i], &previous_[i], nullptr);
        handlerFd = -1;
        notifier_.reset();
        ::close(fds_[0]);
        ::close(fds_[1]);
    }

private:
    void drain()
    {
        unsigned char byte = 0;
        while (::read(fds_[1], &byte, 1) == 1) {
            applog::line(u"[Signals]", nameOf(byte) + QStringLiteral(" received: quitting"));
            emit quitRequested(nameOf(byte));
        }
    }

    std::array<int, 2> fds_ {-1, -1};
    std::array<struct sigaction, handled.size()> previous_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

std::unique_ptr<SystemQuitRequests> SystemQuitRequests::create()
{
    return std::make_unique<SignalQuitRequests>();
}
