#include "platform/packaged_cores.h"

#include "core/service_slot.h"

#include <QStandardPaths>

std::optional<QString> PackagedCores::find()
{
    const CoreSearchPath* given = ServiceSlot<const CoreSearchPath>::find();
    if (given && given->folders.isEmpty())
        return std::nullopt;
    const QStringList searched = given ? given->folders : folders();
    for (const QString& name : names()) {
        const QString path = searched.isEmpty() ? QStandardPaths::findExecutable(name)
                                                : QStandardPaths::findExecutable(name, searched);
        if (!path.isEmpty())
            return path;
    }
    return std::nullopt;
}
