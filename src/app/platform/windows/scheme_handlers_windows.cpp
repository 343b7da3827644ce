#include "platform/scheme_handlers.h"

#include <QSettings>

namespace platform {

bool schemeHasHandler(const QString& scheme)
{
    if (scheme.isEmpty())
        return false;
    // A URL protocol is a class key that carries the "URL Protocol" value.
    QSettings key(QStringLiteral("HKEY_CLASSES_ROOT\\") + scheme.toLower(), QSettings::NativeFormat);
    return key.contains(QStringLiteral("URL Protocol"));
}

} // namespace platform
