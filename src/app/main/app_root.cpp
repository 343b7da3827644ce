#include "main/app_root.h"
#include "main/startup_recovery.h"

#include "core/async.h"
#include "core/build_settings.h"
#include "core/clock.h"
#include "core/service_endpoints.h"
#include "engine/singbox_service.h"
#include "engine/subscription_service.h"
#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "l10n/locale_controller.h"
#include "main/app_lifecycle.h"
#include "main/tray_service.h"
#include "main/window_activity.h"
#include "main/window_rebuild.h"
#include "panel/alert_service.h"
#include "panel/client_links_service.h"
#include "panel/platform_service.h"
#include "panel/remote_config_service.h"
#include "panel/sign_out_events.h"
#include "panel/tv_login_link_service.h"
#include "panel/user_data_service.h"
#include "platform/desktop/clipboard_share_service.h"
#include "platform/desktop/desktop_url_launcher.h"
#include "platform/desktop/qt_screen_info.h"
#include "platform/elevated_supervisor.h"
#include "platform/folders.h"
#include "platform/packaged_cores.h"
#include "platform/preferences.h"
#include "platform/process_runner.h"
#include "platform/process_table.h"
#include "platform/screen_info.h"
#include "platform/secure_store.h"
#include "platform/share_service.h"
#include "platform/system_proxy.h"
#include "platform/tray_backend.h"
#include "platform/url_launcher.h"
#include "platform/web_view_factory.h"
#include "platform/window_manager.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_build_config.h"
#include "routing/routing_store.h"
#include "routing/routing_sync_service.h"
#include "ui/kit/focus_highlight.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/decorative_loops.h"
#include "ui/motion/motion_policy.h"

#include <QGuiApplication>

template <class T, class Make>
T& AppRoot::fill(T* provided, Make make)
{
    if (provided) {
        ServiceSlot<T>::current_ = provided;
        teardown_.push_back([] { ServiceSlot<T>::current_ = nullptr; });
        return *provided;
    }
    std::unique_ptr<T> made = make();
    T* object = made.release();
    ServiceSlot<T>::current_ = object;
    teardown_.push_back([object] {
        delete object;
        ServiceSlot<T>::current_ = nullptr;
    });
    return *object;
}

template <class T>
void AppRoot::fillValue(T* provided)
{
    if (!provided)
        return;
    ServiceSlot<T>::current_ = provided;
    teardown_.push_back([] { ServiceSlot<T>::current_ = nullptr; });
}

AppRoot::AppRoot()
    : AppRoot(Provided {})
{
}

AppRoot::AppRoot(Provided provided)
    : provided_(std::move(provided))
{
    const Provided& p = provided_;
    // Before the preferences, which live in the application-support folder.
    fillValue<const FolderLocations>(p.folders);
    fillValue<const Clock>(p.clock);
    fillValue<const RoutingBuildConfig>(p.routingBuild);
    fillValue<const QList<DohResolver::Server>>(p.dohServers);
    fillValue<const ForcedSystemLocale>(p.systemLocale);
    fillValue<const CoreSearchPath>(p.coreSearchPath);
    // Before any service: they take their endpoints when they are built.
    fillValue<const LocalOrigin>(p.localOrigin);

    // Platform: the host's facilities, then what runs programs and touches the system.
    fill<SecureStore>(p.secureStore, [] {
        return std::make_unique<TimeLimitedSecureStore>(
            std::make_unique<KeychainSecureStore>(QString(buildsettings::productName)));
    });
    fill<ScreenInfo>(p.screen, [] { return std::make_unique<QtScreenInfo>(); });
    TrayBackend& trayBackend = fill<TrayBackend>(p.tray, [] { return TrayBackend::createStandIn(); });
    fill<UrlLauncher>(p.urlLauncher, [] { return std::make_unique<DesktopUrlLauncher>(); });
    fill<ShareService>(p.share, [] { return std::make_unique<ClipboardShareService>(); });
    fill<WebViewFactory>(p.webView, [] { return WebViewFactory::createStandIn(); });
    WindowManager& windowManager = fill<WindowManager>(p.windowManager, [] { return WindowManager::createStandIn(); });
    ProcessRunner& runner = fill<ProcessRunner>(p.processRunner, [] { return ProcessRunner::createSystem(); });
    ProcessTable& processes
        = fill<ProcessTable>(p.processTable, [&runner] { return ProcessTable::createSystem(runner); });
    SystemProxy& proxy = fill<SystemProxy>(p.systemProxy, [&runner] { return SystemProxy::createSystem(runner); });
    ElevatedSupervisor& supervisor
        = fill<ElevatedSupervisor>(p.supervisor, [&runner] { return ElevatedSupervisor::createSystem(runner); });
    Preferences& preferences
        = fill<Preferences>(nullptr, [] { return std::make_unique<Preferences>(Folders::appSupport()); });

    // Panel.
    fill<SignOutEvents>(nullptr, [] { return std::unique_ptr<SignOutEvents>(new SignOutEvents); });
    fill<RemoteConfigService>(
        p.remoteConfig, [] { return std::make_unique<RemoteConfigService>(RemoteConfigService::builtInEndpoints()); });
    fill<UserDataService>(p.userData, [] { return std::make_unique<UserDataService>(); });
    fill<ClientLinksService>(p.clientLinks, [] { return std::make_unique<ClientLinksService>(); });
    fill<AlertService>(nullptr, [] { return std::unique_ptr<AlertService>(new AlertService); });
    fill<TvLoginLinkService>(nullptr, [] { return std::unique_ptr<TvLoginLinkService>(new TvLoginLinkService); });
    fill<PlatformService>(nullptr, [] { return std::unique_ptr<PlatformService>(new PlatformService); });

    // Routing.
    RoutingStore& store
        = fill<RoutingStore>(nullptr, [&preferences] { return std::make_unique<RoutingStore>(&preferences); });
    GeoDataManager& geoData = fill<GeoDataManager>(nullptr, [] { return std::make_unique<GeoDataManager>(); });
    fill<RoutingSyncService>(
        nullptr, [&store, &preferences] { return std::make_unique<RoutingSyncService>(&store, &preferences); });

    // Engine.
    SingboxService& singbox = fill<SingboxService>(nullptr, [&] {
        SingboxService::Dependencies deps;
        deps.processTable = &processes;
        deps.supervisor = &supervisor;
        deps.geoData = &geoData;
        deps.routingStore = &store;
        return std::make_unique<SingboxService>(std::move(deps));
    });
    V2rayService& engine = fill<V2rayService>(nullptr, [&] {
        V2rayService::Dependencies deps;
        deps.runner = &runner;
        deps.processTable = &processes;
        deps.systemProxy = &proxy;
        deps.singbox = &singbox;
        deps.geoData = &geoData;
        deps.routingStore = &store;
        deps.preferences = &preferences;
        if (p.engineBasePort > 0)
            deps.basePort = p.engineBasePort;
        return std::make_unique<V2rayService>(std::move(deps));
    });
    fill<UnifiedVpnService>(nullptr, [&engine] { return std::make_unique<UnifiedVpnService>(engine); });

    // UI and shell.
    MotionPolicy& policy = fill<MotionPolicy>(nullptr, [] { return std::make_unique<MotionPolicy>(); });
    fill<DecorativeLoops>(nullptr, [&policy] { return std::make_unique<DecorativeLoops>(policy); });
    fill<CpuWatchdog>(nullptr, [&policy] { return std::make_unique<CpuWatchdog>(policy); });
    fill<FocusHighlight>(nullptr, [] { return std::unique_ptr<FocusHighlight>(new FocusHighlight); });
    fill<AppVersionLookup>(nullptr, [this] { return std::make_unique<AppVersionLookup>(provided_.versionSource); });
    fill<WindowActivity>(nullptr, [] { return std::unique_ptr<WindowActivity>(new WindowActivity); });
    TrayService& tray
        = fill<TrayService>(nullptr, [&trayBackend] { return std::make_unique<TrayService>(trayBackend); });
    fill<AppLifecycle>(nullptr, [&] {
        AppLifecycle::Parts parts;
        parts.windowManager = &windowManager;
        parts.tray = &tray;
        parts.processTable = &processes;
        parts.exitProcess = provided_.exitProcess;
        return std::make_unique<AppLifecycle>(std::move(parts));
    });

    wire();
}

void AppRoot::wire()
{
    connections_.push_back(windowrebuild::connect());

    // Sign-out: the node list goes before the stored sign-in, the user-data caches after it.
    SignOutEvents& signOut = SignOutEvents::instance();
    connections_.push_back(
        QObject::connect(&signOut, &SignOutEvents::signingOut, [] { SubscriptionService::clearCache(); }));
    connections_.push_back(
        QObject::connect(&signOut, &SignOutEvents::signedOut, [] { startuprecovery::removeInterruptedSaves(false); }));
    connections_.push_back(
        QObject::connect(&signOut, &SignOutEvents::signingOut, [] { WebViewFactory::instance().clearBrowsingData(); }));
    UserDataService* userData = &UserDataService::instance();
    connections_.push_back(
        QObject::connect(&signOut, &SignOutEvents::signedOut, [userData] { userData->clearCache(); }));

    // A sync that changed the lists reconnects through the engine, whose reconnects run one at a
    // time and coalesce, so a sync never races a connect.
    RoutingSyncService& sync = RoutingSyncService::instance();
    V2rayService* engine = &V2rayService::instance();
    sync.setRoutingChangeHook(
        [engine] { async::fireAndForget(engine->applyRoutingChange(), QStringLiteral("[RoutingSync]")); });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connections_.push_back(QObject::connect(
            app, &QGuiApplication::applicationStateChanged, &sync, &RoutingSyncService::didChangeAppLifecycleState));

    // The tray follows the engine whoever owns the page: a disconnect after the shell went (at
    // sign-out) or an exit of the core reaches it without a shell.
    TrayService* tray = &TrayService::instance();
    connections_.push_back(QObject::connect(
        &UnifiedVpnService::instance(), &UnifiedVpnService::statusStream, tray, [tray](bool connected) {
            if (tray->connected() != connected)
                async::fireAndForget(tray->updateConnectionStatus(connected), QStringLiteral("[Tray]"));
        }));

    // Decorative loops run only while the window is on screen and not minimised.
    MotionPolicy& policy = MotionPolicy::instance();
    WindowActivity& activity = WindowActivity::instance();
    policy.setWindowActive(activity.active());
    connections_.push_back(
        QObject::connect(&activity, &WindowActivity::activeChanged, &policy, &MotionPolicy::setWindowActive));
}

AppRoot::~AppRoot()
{
    for (const QMetaObject::Connection& c : connections_)
        QObject::disconnect(c);
    for (auto it = teardown_.rbegin(); it != teardown_.rend(); ++it)
        (*it)();
}
