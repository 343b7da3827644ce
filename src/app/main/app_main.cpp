#include "main/app_main.h"

#include "core/log.h"
#include "core/service_endpoints.h"
#include "main/app_lifecycle.h"
#include "main/app_startup.h"
#include "main/host_api.h"
#include "main/startup_services.h"
#include "main/tray_service.h"
#include "platform/window_manager.h"

#include <QCoreApplication>

namespace appmain {

namespace {
// Everything the running program holds: the root first, so that it goes last.
struct RunningApp {
    RunningApp(AppRoot::Provided provided, LocalOrigin local, std::unique_ptr<StartupServices> steps)
        : localOrigin(std::move(local))
        , root(withLocalOrigin(std::move(provided), localOrigin))
        , services(steps ? std::move(steps) : std::make_unique<StartupServices>())
        , startup(*services, WindowManager::instance(), TrayService::instance(), AppLifecycle::instance())
    {
    }
    static AppRoot::Provided withLocalOrigin(AppRoot::Provided provided, const LocalOrigin& origin)
    {
        provided.localOrigin = &origin;
        return provided;
    }
    LocalOrigin localOrigin;
    AppRoot root;
    std::unique_ptr<StartupServices> services;
    AppStartup startup;
};
} // namespace

bool isUsable(const QuorviHostApi* host)
{
    return host && host->abiVersion == quorviHostAbiVersion && host->window && host->secureStore && host->screen
        && host->tray && host->urlLauncher && host->share && host->webView && host->windowManager;
}

AppRoot::Provided hostFacilities(const QuorviHostApi* host)
{
    AppRoot::Provided provided;
    provided.secureStore = host->secureStore;
    provided.screen = host->screen;
    provided.tray = host->tray;
    provided.urlLauncher = host->urlLauncher;
    provided.share = host->share;
    provided.webView = host->webView;
    provided.windowManager = host->windowManager;
    return provided;
}

int run(const QuorviHostApi* host)
{
    return run(host, nullptr);
}

int run(const QuorviHostApi* host, std::unique_ptr<StartupServices> services)
{
    if (!isUsable(host)) {
        applog::line(u"[Main]", QStringLiteral("the host interface does not match this app library"));
        return 1;
    }

    QStringList arguments;
    for (int i = 0; i < host->argc; ++i)
        arguments << QString::fromUtf8(host->argv[i]);
    LocalOrigin local
        = ServiceEndpoints::overrideFrom(arguments, qEnvironmentVariable(ServiceEndpoints::environmentName));

    auto* running = new RunningApp(hostFacilities(host), std::move(local), std::move(services));
    (void)running->startup.run();
    // A failure before the first suspension: no event loop would ever see its exit.
    if (running->startup.failed()) {
        delete running;
        return 1;
    }
    // The services go when the event loop ends, while the QApplication still exists.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [running] { delete running; });
    return 0;
}

} // namespace appmain
