#include "platform/packaged_cores.h"

#include <QStandardPaths>

namespace {
std::optional<QStringList>& searchPath()
{
    static std::optional<QStringList> folders;
    return folders;
}
} // namespace

std::optional<QString> PackagedCores::find()
{
    const std::optional<QStringList>& folders = searchPath();
    if (folders && folders->isEmpty())
        return std::nullopt;
    for (const QString& name : names()) {
        const QString path
            = folders ? QStandardPaths::findExecutable(name, *folders) : QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}

void PackagedCores::overrideSearchPath(std::optional<QStringList> folders)
{
    searchPath() = std::move(folders);
}
