#include "platform/file_links.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace platform {

bool isLinkOrReparsePoint(const QString& path)
{
    const QString native = QDir::toNativeSeparators(path);
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(native.utf16()));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    return QFileInfo(path).isShortcut();
}

} // namespace platform
