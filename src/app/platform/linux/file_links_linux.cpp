#include "platform/file_links.h"

#include <QFile>

#include <sys/stat.h>

namespace platform {

bool isLinkOrReparsePoint(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISLNK(info.st_mode);
}

} // namespace platform
