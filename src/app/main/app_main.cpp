#include "main/app_main.h"

#include "core/async.h"
#include "core/log.h"
#include "core/service_endpoints.h"
#include "engine/v2ray_service.h"
#include "main/app_lifecycle.h"
#include "main/app_startup.h"
#include "main/host_api.h"
#include "main/startup_services.h"
#include "main/tray_service.h"
#include "main/window_rebuild.h"
#include "platform/screen_info.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "platform/tray_backend.h"
#include "platform/url_launcher.h"
#include "platform/web_view_factory.h"
#include "platform/window_manager.h"
#include "routing/routing_sync_service.h"

#include <QGuiApplication>

namespace appmain {

bool isUsable(const QuorviHostApi* host)
{
    return host && host->abiVersion == quorviHostAbiVersion && host->window && host->secureStore && host->screen
        && host->tray && host->urlLauncher && host->share && host->webView && host->windowManager;
}

bool installFacilities(const QuorviHostApi* host)
{
    if (!isUsable(host))
        return false;
    SecureStore::setInstance(host->secureStore);
    ScreenInfo::setInstance(host->screen);
    TrayBackend::setInstance(host->tray);
    UrlLauncher::setInstance(host->urlLauncher);
    ShareService::setInstance(host->share);
    WebViewFactory::setInstance(host->webView);
    WindowManager::setInstance(host->windowManager);
    return true;
}

int run(const QuorviHostApi* host)
{
    if (!installFacilities(host)) {
        applog::line(u"[Main]", QStringLiteral("the host interface does not match this app library"));
        return 1;
    }

    // Before any service is made: they take their endpoints when they are built.
    QStringList arguments;
    for (int i = 0; i < host->argc; ++i)
        arguments << QString::fromUtf8(host->argv[i]);
    ServiceEndpoints::useOverrideFrom(arguments, qEnvironmentVariable(ServiceEndpoints::environmentName));

    windowrebuild::connect();
    RoutingSyncService& sync = RoutingSyncService::instance();
    // The engine's reconnects run one at a time and coalesce, so a sync never races a connect.
    sync.setRoutingChangeHook(
        [] { async::fireAndForget(V2rayService::instance().applyRoutingChange(), QStringLiteral("[RoutingSync]")); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(
            app, &QGuiApplication::applicationStateChanged, &sync, &RoutingSyncService::didChangeAppLifecycleState);

    // Start-up and its listeners live until the process ends.
    static StartupServices services;
    static AppStartup* startup
        = new AppStartup(services, *host->windowManager, TrayService::instance(), AppLifecycle::instance());
    (void)startup->run();
    return 0;
}

} // namespace appmain
