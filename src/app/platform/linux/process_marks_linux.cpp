#include "platform/process_marks.h"

#include "platform/linux/proc_file.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using linuxproc::readProcFile;

bool ownedByUs(const QByteArray& dir)
{
    for (const QByteArray& line : readProcFile(dir + "/status").split('\n'))
        if (line.startsWith("Uid:")) {
            bool ok = false;
            const qint64 uid = line.mid(4).simplified().split(' ').value(0).toLongLong(&ok);
            return ok && uid == qint64(::getuid());
        }
    return false;
}

// The boot's id: clock ticks since boot alone repeat after a restart.
const QByteArray& bootId()
{
    static const QByteArray id = readProcFile("/proc/sys/kernel/random/boot_id").trimmed();
    return id;
}

} // namespace

namespace processmarks {

std::optional<QString> startMark(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray dir = "/proc/" + QByteArray::number(pid);
    // "pid (comm) state ppid ...": the command name may hold spaces and parentheses, so the
    // fields are counted from the last ')'. The start time is field 22, the 20th after it.
    const QByteArray stat = readProcFile(dir + "/stat");
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    bool ok = false;
    const qulonglong ticks = fields.value(19).toULongLong(&ok);
    if (!ok || !ownedByUs(dir))
        return std::nullopt;
    return QString::fromLatin1(bootId() + ':' + QByteArray::number(ticks));
}

bool endIfStartedAt(qint64 pid, const QString& mark)
{
    if (pid <= 0 || mark.isEmpty())
        return false;
    // A descriptor of the process itself: the id cannot pass to another process between the
    // check and the signal.
    const long fd = ::syscall(SYS_pidfd_open, pid_t(pid), 0);
    if (fd < 0 && errno != ENOSYS)
        return false;
    bool ended = false;
    if (startMark(pid) == mark) {
        if (fd >= 0)
            ended = ::syscall(SYS_pidfd_send_signal, int(fd), SIGKILL, nullptr, 0) == 0;
        else
            ended = ::kill(pid_t(pid), SIGKILL) == 0;
    }
    if (fd >= 0)
        ::close(int(fd));
    return ended;
}

} // namespace processmarks
