#pragma once

#include <QByteArray>

#include <fcntl.h>
#include <unistd.h>

namespace linuxproc {

// A small /proc file read whole with plain system calls (QFile reports a size of 0 for them).
inline QByteArray readProcFile(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[4096];
    QByteArray out;
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        out.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return out;
}

} // namespace linuxproc
