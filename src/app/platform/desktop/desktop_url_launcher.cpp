#include "platform/desktop/desktop_url_launcher.h"

#include "platform/scheme_handlers.h"

#include <QDesktopServices>

namespace {
// Schemes every desktop opens; for the others the system's handler table is asked.
bool isCommonScheme(const QString& scheme)
{
    return scheme == u"http" || scheme == u"https" || scheme == u"mailto" || scheme == u"file";
}
} // namespace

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
