#include "platform/scheme_handlers.h"

#include <QFile>
#include <QStandardPaths>
#include <QStringList>

namespace platform {

bool schemeHasHandler(const QString& scheme)
{
    if (scheme.isEmpty())
        return false;
    // The desktop's default-application tables name a handler as "x-scheme-handler/<scheme>=...".
    const QByteArray key = "x-scheme-handler/" + scheme.toLower().toUtf8() + '=';
    QStringList tables;
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation))
        tables << dir + QStringLiteral("/mimeapps.list");
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        tables << dir + QStringLiteral("/mimeapps.list") << dir + QStringLiteral("/mimeinfo.cache");
    for (const QString& path : tables) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine().trimmed();
            if (line.startsWith(key) && line.size() > key.size())
                return true;
        }
    }
    return false;
}

} // namespace platform
