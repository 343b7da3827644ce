#include "web_engine_view_factory.h"

#include "core/log.h"
#include "web_engine_view.h"

#include <QQuickWindow>
#include <QWebEngineCookieStore>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

QString WebEngineViewFactory::runtimeVersion()
{
    return QStringLiteral("Qt WebEngine %1 (Chromium %2)")
        .arg(QString::fromLatin1(qWebEngineVersion()), QString::fromLatin1(qWebEngineChromiumVersion()));
}

std::unique_ptr<WebView> WebEngineViewFactory::create(QWidget* parent)
{
    prepareEngine();
    return std::make_unique<WebEngineView>(parent);
}

void WebEngineViewFactory::prepareEngine()
{
    if (prepared_)
        return;
    prepared_ = true;
#if defined(Q_OS_UNIX)
    // Chromium refuses to run as root inside its sandbox (development machines and CI run so);
    // everyone else keeps the sandbox.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
    // The engine's views draw through OpenGL; the engine sets this itself only when it is linked
    // into the program rather than loaded later.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);

    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadRequest* download) {
        applog::line(u"[Browser]", QStringLiteral("download refused: ") + applog::safeUrl(download->url().toString()));
        download->cancel();
    });
}

void WebEngineViewFactory::clearBrowsingData()
{
    if (!prepared_)
        return;
    // The default profile keeps nothing on disk; this empties what it holds in memory.
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->cookieStore()->deleteAllCookies();
    profile->clearHttpCache();
    profile->clearAllVisitedLinks();
}
