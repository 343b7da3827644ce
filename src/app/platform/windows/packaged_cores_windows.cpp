#include "platform/packaged_cores.h"

#include "platform/folders.h"

#include <QDir>

QStringList PackagedCores::names()
{
    return {QStringLiteral("v2ray")};
}

// Only the program's own folder: a v2ray elsewhere on PATH is not one this program shipped.
QStringList PackagedCores::folders()
{
    return {QDir(Folders::data()).filePath(QStringLiteral("xray-bin"))};
}
