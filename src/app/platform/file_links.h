#pragma once

#include <QString>

namespace platform {

// True for an entry that leads elsewhere: a symbolic link, a Windows junction, shortcut or any
// other reparse point. Copies and listings that must stay inside a folder skip these.
bool isLinkOrReparsePoint(const QString& path);

} // namespace platform
