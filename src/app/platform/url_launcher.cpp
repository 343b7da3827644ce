#include "platform/url_launcher.h"

#include "platform/scheme_handlers.h"

#include <QDesktopServices>

namespace {
UrlLauncher* installed = nullptr;

UrlLauncher& desktopLauncher()
{
    static DesktopUrlLauncher launcher;
    return launcher;
}

// Schemes every desktop opens; for the others the system's handler table is asked.
bool isCommonScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"file";
}
} // namespace

UrlLauncher& UrlLauncher::instance()
{
    return installed ? *installed : desktopLauncher();
}
void UrlLauncher::setInstance(UrlLauncher* launcher)
{
    installed = launcher;
}

QCoro::Task<bool> DesktopUrlLauncher::canLaunch(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    const QString scheme = url.scheme().toLower();
    co_return isCommonScheme(scheme) || platform::schemeHasHandler(scheme);
}

QCoro::Task<bool> DesktopUrlLauncher::launch(QUrl url)
{
    if (!url.isValid() || url.scheme().isEmpty())
        co_return false;
    co_return QDesktopServices::openUrl(url);
}
