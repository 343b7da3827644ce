#include "platform/packaged_cores.h"

#include "core/service_slot.h"

#include <QStandardPaths>

std::optional<QString> PackagedCores::find()
{
    const CoreSearchPath* given = ServiceSlot<const CoreSearchPath>::find();
    if (given && given->folders.isEmpty())
        return std::nullopt;
    for (const QString& name : names()) {
        const QString path
            = given ? QStandardPaths::findExecutable(name, given->folders) : QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}
