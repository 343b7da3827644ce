/*
 * Forwards each start-up step to the service that does the work, mostly a process-wide instance.
 * The steps hold no state of their own and do not call one another, so their order is entirely the
 * caller's business. Failures of the awaited steps reach whoever awaits the returned task.
 */
#include "main/startup_services.h"

#include "engine/v2ray_service.h"
#include "l10n/locale_controller.h"
#include "main/data_migrations.h"
#include "main/signed_in_shell.h"
#include "main/startup_recovery.h"
#include "platform/system_proxy.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_store.h"
#include "ui/motion/cpu_watchdog.h"
#include "ui/motion/motion_policy.h"
#include "ui/root/velor_app.h"
#include "ui/screens/signin/auth_gate.h"

QCoro::Task<> StartupServices::migrateCompanyDataDir()
{
    co_await DataMigrations::migrateCompanyDataDirStep();
}

QCoro::Task<> StartupServices::loadLocale()
{
    co_await LocaleController::load();
}

// The load itself is synchronous; co_return only makes this a coroutine, so that it can be awaited
// like the other steps.
QCoro::Task<> StartupServices::loadMotionPolicy()
{
    MotionPolicy::instance().load();
    co_return;
}

void StartupServices::startCpuWatchdog()
{
    CpuWatchdog::instance().start();
}

QCoro::Task<> StartupServices::migrateLegacyAppData()
{
    co_await DataMigrations::migrateLegacyAppData();
}

QCoro::Task<> StartupServices::recoverEarlierRun()
{
    co_await startuprecovery::recoverEarlierRun(SystemProxy::instance());
}

QCoro::Task<> StartupServices::loadTunState()
{
    co_await V2rayService::instance().loadTunState();
}

QCoro::Task<> StartupServices::loadRoutingStore()
{
    co_await RoutingStore::instance().load();
}

QCoro::Task<> StartupServices::ensureRuleDataBundled()
{
    co_await GeoDataManager::instance().ensureBundled();
}

void StartupServices::startRuleDataAutoUpdate()
{
    GeoDataManager::instance().startAutoUpdate();
}

void StartupServices::setMotionFocused(bool focused)
{
    MotionPolicy::instance().setFocused(focused);
}

// The shell factory is handed over, not called, so building the root view does not yet build the
// signed-in page.
QWidget* StartupServices::createRootView()
{
    return new VelorApp(new AuthGate({.shell = createSignedInShell}));
}
