/*
 * Makes the kernel refuse file writes by one of two routes, settled in the constructor: a small
 * tmpfs mounted over the temporary folder, or a file-size limit. fill() brings the fault on and
 * drain() lifts it. The limit covers the whole process, so on that route files outside the folder
 * cannot grow either.
 */
#include "support/full_disk.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tst {

namespace {
constexpr const char* fillerName = "/.filler";
}

FullDisk::FullDisk(qint64 bytes)
{
    if (!dir_.isValid()) {
        failure_ = QStringLiteral("no temporary folder");
        return;
    }
    if (::geteuid() != 0)
        return;
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV | MS_NOEXEC,
            options.constData())
        == 0)
        mounted_ = true;
    // Without the right to mount (a container without CAP_SYS_ADMIN) the size limit serves.
}

FullDisk::~FullDisk()
{
    drain();
    // Must happen before dir_ deletes the folder, which follows this body, as a mount point cannot
    // be removed. MNT_DETACH works even while files there are open.
    if (mounted_)
        ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

QString FullDisk::expectedReason() const
{
    return QString::fromLocal8Bit(std::strerror(mounted_ ? ENOSPC : EFBIG));
}

bool FullDisk::fill()
{
    if (!failure_.isEmpty())
        return false;
    if (!mounted_) {
        // Reading the limit a second time would save the zero set below, and drain() could no
        // longer restore the real one.
        if (limited_)
            return true;
        // Growing a file past the limit would otherwise end the process.
        std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &savedLimit_) != 0)
            return false;
        struct rlimit none = savedLimit_;
        // Only the soft limit drops. With the hard one unchanged, drain() can raise it again
        // without privileges.
        none.rlim_cur = 0;
        limited_ = ::setrlimit(RLIMIT_FSIZE, &none) == 0;
        return limited_;
    }
    const QByteArray filler = QFile::encodeName(dir_.path()) + fillerName;
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    // Whole blocks first, then what is left of a partly used one.
    for (const qsizetype size : {qsizetype(4096), qsizetype(512), qsizetype(1)}) {
        while (::write(fd, block.constData(), size_t(size)) == ssize_t(size)) { }
    }
    // Read before close(), which may change errno. The one-byte write that ended the loop has just
    // set it.
    const bool full = errno == ENOSPC;
    ::close(fd);
    return full;
}

void FullDisk::drain()
{
    if (limited_) {
        ::setrlimit(RLIMIT_FSIZE, &savedLimit_);
        std::signal(SIGXFSZ, SIG_DFL);
        limited_ = false;
    }
    if (mounted_)
        QFile::remove(dir_.path() + QString::fromLatin1(fillerName));
}

} // namespace tst
