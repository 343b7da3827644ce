#include "main/app_startup.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "main/activity_listener.h"
#include "main/app_close_listener.h"
#include "main/app_lifecycle.h"
#include "main/startup_services.h"
#include "main/tray_service.h"
#include "main/window_activity.h"
#include "platform/folders.h"
#include "platform/window_manager.h"
#include "ui/kit/overlay_host.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

QString logTag()
{
    return QStringLiteral("[Main]");
}

QCoro::Task<> prepareRuleData(StartupServices* services)
{
    const CallResult<void> bundled
        = co_await settleAs(logTag(), QStringLiteral("rules init: "), services->ensureRuleDataBundled());
    if (bundled)
        services->startRuleDataAutoUpdate();
}

// Only the program's own data folder: a file found relative to the current folder would be
// whatever the starter of the program put there.
QCoro::Task<> setWindowIcon(WindowManager* windowManager)
{
    const QString icon = QDir(Folders::assets()).filePath(QStringLiteral("icons/app_icon.ico"));
    if (QFileInfo(icon).isFile())
        co_await windowManager->setIcon(icon);
}

} // namespace

AppStartup::AppStartup(
    StartupServices& services, WindowManager& windowManager, TrayService& tray, AppLifecycle& lifecycle)
    : services_(services)
    , windowManager_(windowManager)
    , tray_(tray)
    , lifecycle_(lifecycle)
{
}

AppStartup::~AppStartup()
{
    // The pages go while the services they may still call exist (the root outlives this), and with
    // them the sheets and dialogs open over them, which live in the window's overlay layer.
    if (rootView_ && rootView_->window() != rootView_)
        delete rootView_->window()->findChild<OverlayHost*>(QString(), Qt::FindDirectChildrenOnly);
    delete rootView_.data();
    if (closeListener_)
        windowManager_.removeListener(closeListener_.get());
    if (activityListener_)
        windowManager_.removeListener(activityListener_.get());
}

WindowOptions AppStartup::windowOptions()
{
    WindowOptions options;
    options.size = QSize(1000, 720);
    options.center = true;
    options.minimumSize = QSize(800, 600);
    options.backgroundArgb = 0x00000000; // fully transparent
    options.skipTaskbar = false;
    options.title = l10n::tr(u"曜禾云加速");
    return options;
}

QCoro::Task<> AppStartup::run()
{
    QPointer<AppStartup> self(this);
    const CallResult<void> ran = co_await settleAs(logTag(), QStringLiteral("start-up failed: "), runSteps());
    if (!ran && self) {
        failed_ = true;
        lifecycle_.exitProcess(1);
    }
}

QCoro::Task<> AppStartup::runSteps()
{
    QPointer<AppStartup> self(this);
    co_await services_.migrateCompanyDataDir();
    co_await services_.loadLocale();
    co_await services_.loadMotionPolicy();
    services_.startCpuWatchdog();
    co_await services_.migrateLegacyAppData();
    // Before anything connects, reads the rule store or shows a page.
    co_await services_.recoverEarlierRun();
    if (!self)
        co_return;
    co_await registerExitCleanup();
    co_await services_.loadTunState();
    co_await services_.loadRoutingStore();
    if (!self)
        co_return;
    startRuleData();
    co_await windowManager_.ensureInitialized();
    if (!self)
        co_return;

    // Built outside the co_await: GCC 12 mishandles a lambda made inside a co_await expression.
    TrayService::Handler onShow = trayShowHandler();
    // Quitting needs no shell; the connection item stays disabled until the shell sets its own.
    AppLifecycle* lifecycle = &lifecycle_;
    TrayService::Handler onQuit = [lifecycle] { async::fireAndForget(lifecycle->quitApp(), QStringLiteral("[Tray]")); };
    QCoro::Task<> trayInit = tray_.init(std::move(onShow), {}, {}, std::move(onQuit));
    const CallResult<void> trayReady = co_await capture(std::move(trayInit));
    if (const std::optional<CallFailure>& failed = trayReady.failed()) {
        // None on desktops without a notification area: expected, not a failure.
        if (failed->is<TrayUnavailableError>())
            applog::line(logTag(), QStringLiteral("no system tray on this desktop: running without a tray icon"));
        else
            applog::line(logTag(), QStringLiteral("Tray init error: ") + failed->logText());
    }
    if (!self)
        co_return;

    // The handler starts while this object is alive (the manager runs it at once).
    std::function<QCoro::Task<>()> onReady = [this] { return showWindow(); };
    const WindowOptions options = windowOptions();
    co_await windowManager_.waitUntilReadyToShow(options, std::move(onReady));
    if (!self)
        co_return;
    rootView_ = services_.createRootView();
    windowManager_.setContent(rootView_);
    finished_ = true;
}

TrayService::Handler AppStartup::trayShowHandler()
{
    // Until the main shell sets its own, the tray's show item and icon only bring the window back.
    QPointer<AppStartup> self(this);
    return [this, self] {
        if (!self)
            return;
        async::fireAndForget(
            [](WindowManager* wm) -> QCoro::Task<> {
                co_await wm->show();
                co_await wm->focus();
                WindowActivity::instance().setActive(true);
            }(&windowManager_),
            QStringLiteral("[Tray]"));
    };
}

QCoro::Task<> AppStartup::registerExitCleanup()
{
    co_await windowManager_.ensureInitialized();
    closeListener_ = std::make_unique<AppCloseListener>(lifecycle_, windowManager_);
    lifecycle_.listenForSystemQuit();
    StartupServices* services = &services_;
    activityListener_
        = std::make_unique<ActivityListener>([services](bool focused) { services->setMotionFocused(focused); });
    windowManager_.addListener(closeListener_.get());
    windowManager_.addListener(activityListener_.get());
    co_await windowManager_.setPreventClose(true);
}

void AppStartup::startRuleData()
{
    // Runs beside the rest of start-up and the first pages; the window does not wait for it.
    (void)prepareRuleData(&services_);
}

QCoro::Task<> AppStartup::showWindow()
{
    QPointer<AppStartup> self(this);
    co_await windowManager_.show();
    co_await windowManager_.focus();
    if (!self)
        co_return;
    co_await settleAs(logTag(), QStringLiteral("Error setting icon: "), setWindowIcon(&windowManager_));
}
