#pragma once

#include "core/service_slot.h"
#include "engine/doh_resolver.h"
#include "ui/widgets/app_version_text.h"

#include <QList>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

class Clock;
class ClientLinksService;
class ElevatedSupervisor;
class ProcessRunner;
class ProcessTable;
class RemoteConfigService;
class ScreenInfo;
class SecureStore;
class ShareService;
class SystemProxy;
class TrayBackend;
class UrlLauncher;
class UserDataService;
class WebViewFactory;
class WindowManager;
struct CoreSearchPath;
struct FolderLocations;
struct ForcedSystemLocale;
struct LocalOrigin;
struct RoutingBuildConfig;

// The composition root: creates every process-wide service once, in the order they need each
// other, wires them together, and destroys them in the reverse order. The program builds it
// after the QApplication exists and destroys it before the QApplication goes; each `X::instance()`
// hands out what it made. Tests build the same root over fakes (Provided) and build it again
// to start over as a new process would.
class AppRoot final {
public:
    // What the root is given instead of making it: the host's facilities, or a test's fakes and
    // values. The caller keeps ownership and keeps each alive while the root lives; an empty
    // member gets the program's own.
    struct Provided {
        // The host's seven facilities.
        SecureStore* secureStore = nullptr; // else the system keychain
        ScreenInfo* screen = nullptr; // else the primary screen through QScreen
        TrayBackend* tray = nullptr; // else one whose listen() reports that there is no tray
        UrlLauncher* urlLauncher = nullptr; // else the desktop's (QDesktopServices)
        ShareService* share = nullptr; // else the clipboard
        WebViewFactory* webView = nullptr; // else none available
        WindowManager* windowManager = nullptr; // else one that drives no window
        // Programs, processes, the system proxy and elevation.
        ProcessRunner* processRunner = nullptr;
        ProcessTable* processTable = nullptr;
        SystemProxy* systemProxy = nullptr;
        ElevatedSupervisor* supervisor = nullptr;
        // Panel services (tests aim them at a local fake panel).
        RemoteConfigService* remoteConfig = nullptr;
        UserDataService* userData = nullptr;
        ClientLinksService* clientLinks = nullptr;
        // Values with a built-in default.
        // The per-user and program folders (else the real ones).
        const FolderLocations* folders = nullptr;
        const Clock* clock = nullptr;
        // Where the engine looks for its local ports from (else 10808): tests running side by side.
        int engineBasePort = 0;
        const RoutingBuildConfig* routingBuild = nullptr;
        const QList<DohResolver::Server>* dohServers = nullptr;
        const ForcedSystemLocale* systemLocale = nullptr;
        // Where packaged cores are looked for (else PATH).
        const CoreSearchPath* coreSearchPath = nullptr;
        // A loopback stand-in for every endpoint of the service (core/service_endpoints.h).
        const LocalOrigin* localOrigin = nullptr;
        AppVersionText::VersionSource versionSource;
        // Ends the process with the exit code (AppLifecycle); else the event loop's exit.
        std::function<void(int)> exitProcess;
    };

    AppRoot();
    explicit AppRoot(Provided provided);
    ~AppRoot();
    Q_DISABLE_COPY_MOVE(AppRoot)

    const Provided& provided() const { return provided_; }

private:
    // Puts `provided`, else what `make` gives, in T's slot until the root goes.
    template <class T, class Make>
    T& fill(T* provided, Make make);
    template <class T>
    void fillValue(T* provided);
    void wire();

    Provided provided_;
    // Run in reverse order by the destructor: each deletes what the root made and empties its slot.
    std::vector<std::function<void()>> teardown_;
    std::vector<QMetaObject::Connection> connections_;
};
