#include "panel/app_info.h"

#include "core/build_settings.h"

QFuture<QString> AppInfo::versionName()
{
    static const QFuture<QString> name = QtFuture::makeReadyFuture(buildsettings::appVersion);
    return name;
}
