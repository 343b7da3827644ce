#include "main/app_lifecycle.h"

#include "core/service_slot.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/log.h"
#include "engine/singbox_service.h"
#include "engine/unified_vpn_service.h"
#include "main/tray_service.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"
#include "platform/process_table.h"
#include "platform/run_record.h"
#include "platform/system_proxy.h"
#include "platform/system_quit_requests.h"
#include "platform/window_manager.h"

#include <QCoreApplication>

namespace {

QString logTag()
{
    return QStringLiteral("[AppQuit]");
}

} // namespace

const QStringList AppLifecycle::coreProcessNames {QStringLiteral("xray"), QStringLiteral("sing-box")};

AppLifecycle::AppLifecycle()
    : AppLifecycle(Parts {})
{
}

AppLifecycle::AppLifecycle(Parts parts)
    : parts_(std::move(parts))
{
    if (!parts_.windowManager)
        parts_.windowManager = &WindowManager::instance();
    if (!parts_.tray)
        parts_.tray = &TrayService::instance();
    if (!parts_.processTable)
        parts_.processTable = &ProcessTable::instance();
    if (!parts_.systemProxy)
        parts_.systemProxy = &SystemProxy::instance();
    if (!parts_.stopFlagPath)
        parts_.stopFlagPath = [] { return SingboxService::stopFlagPath(); };
    if (!parts_.disconnect)
        parts_.disconnect = [] { return UnifiedVpnService::instance().disconnect(); };
    if (!parts_.coreFolders) {
        parts_.coreFolders = [] {
            QStringList folders {Folders::program()};
            const QString support = Folders::appSupport();
            if (!support.isEmpty())
                folders << support;
            return folders;
        };
    }
    if (!parts_.exitProcess)
        parts_.exitProcess = [](int code) { QCoreApplication::exit(code); };
}

AppLifecycle::~AppLifecycle() = default;

void AppLifecycle::listenForSystemQuit()
{
    if (systemQuit_)
        return;
    systemQuit_ = SystemQuitRequests::create();
    QObject::connect(systemQuit_.get(), &SystemQuitRequests::quitRequested, this,
        [this] { async::fireAndForget(quitApp(), QStringLiteral("[AppQuit]")); });
}

AppLifecycle& AppLifecycle::instance()
{
    return ServiceSlot<AppLifecycle>::get("AppLifecycle");
}

void AppLifecycle::exitProcess(int code)
{
    parts_.exitProcess(code);
}

QCoro::Task<> AppLifecycle::quitApp()
{
    if (quitting_)
        co_return;
    quitting_ = true;
    applog::line(u"[AppQuit]", QStringLiteral("quitting..."));

    const CallResult<bool> disconnected = co_await settleAs(logTag(), QStringLiteral("disconnect error: "),
        async::withTimeout(parts_.disconnect(), parts_.disconnectLimit));
    if (!disconnected || !*disconnected)
        co_await releaseSystem();

    co_await killOwnCores();

    co_await settle(logTag(), parts_.tray->removeIcon());
    co_await settle(logTag(), parts_.windowManager->setPreventClose(false));
    parts_.exitProcess(0);
}

QCoro::Task<> AppLifecycle::releaseSystem()
{
    applog::line(u"[AppQuit]", QStringLiteral("disconnect incomplete: switching the system proxy off"));
    const CallResult<void> proxyOff = co_await settleAs(logTag(), QStringLiteral("proxy off failed: "),
        async::withTimeout(parts_.systemProxy->setProxy(false, 0), parts_.disconnectLimit));
    if (proxyOff)
        runrecord::setSystemProxy({});
    if (!AtomicFile::save(parts_.stopFlagPath(), {}, AtomicFile::ownerOnly))
        applog::line(u"[AppQuit]", QStringLiteral("cannot write the stop flag"));
}

QCoro::Task<> AppLifecycle::killOwnCores()
{
    QStringList folders;
    try {
        folders = parts_.coreFolders();
    } catch (...) {
        folders = QStringList {Folders::program()};
    }
    co_await settleAs(logTag(), QStringLiteral("kill cores failed: "),
        async::withTimeout(parts_.processTable->killUnderFolders(coreProcessNames, folders), parts_.killCoresLimit));
    // Every sing-box of the user, wherever it lies: an elevated supervisor may have started it
    // from a copy outside our folders.
    co_await settle(logTag(),
        async::withTimeout(parts_.processTable->killImage(QStringLiteral("sing-box.exe")), parts_.singBoxKillLimit));
}
