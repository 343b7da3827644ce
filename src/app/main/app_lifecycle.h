#pragma once

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class ProcessTable;
class SystemProxy;
class SystemQuitRequests;
class TrayService;
class WindowManager;

// The shell's process-wide flags and the one orderly way out of the program.
class AppLifecycle final : public QObject {
    Q_OBJECT
public:
    struct Parts {
        WindowManager* windowManager = nullptr; // none: WindowManager::instance()
        TrayService* tray = nullptr; // none: TrayService::instance()
        ProcessTable* processTable = nullptr; // none: ProcessTable::instance()
        SystemProxy* systemProxy = nullptr; // none: SystemProxy::instance()
        // The TUN supervisor's stop flag; none: SingboxService::stopFlagPath().
        std::function<QString()> stopFlagPath;
        // Disconnects the connection facade; gives false when a step failed.
        std::function<QCoro::Task<bool>()> disconnect;
        // The folders whose cores are ours: the program's, then the application-support folder.
        std::function<QStringList()> coreFolders;
        // Ends the process with the exit code.
        std::function<void(int)> exitProcess;
        std::chrono::milliseconds disconnectLimit {8000};
        std::chrono::milliseconds killCoresLimit {8000};
        std::chrono::milliseconds singBoxKillLimit {5000};
    };

    // The cores the quit path ends, by process name.
    static const QStringList coreProcessNames;

    AppLifecycle();
    explicit AppLifecycle(Parts parts);
    ~AppLifecycle() override;
    Q_DISABLE_COPY_MOVE(AppLifecycle)

    static AppLifecycle& instance();

    // True once the first main shell of the process has set up the tray; never reset, so the
    // close button hides the window from then on (also on the sign-in screen after a sign-out).
    bool trayReady() const { return trayReady_; }
    void setTrayReady() { trayReady_ = true; }
    bool quitting() const { return quitting_; }

    // Disconnects (at most 8 s), ends our own cores, removes the tray icon, switches close
    // prevention off and ends the process with 0. Runs once; a second call returns at once.
    // A disconnect that did not give true in time is followed by the system proxy switched off
    // and the supervisor's stop flag written, so nothing keeps steering traffic after the exit.
    QCoro::Task<> quitApp();

    // Ends the process without the orderly steps (a start-up that cannot go on).
    void exitProcess(int code);

    // From now on the system asking the program to end (SIGTERM, SIGINT, SIGHUP; the end of the
    // Windows session) runs quitApp, as the user's quit does.
    void listenForSystemQuit();

private:
    QCoro::Task<> killOwnCores();
    QCoro::Task<> releaseSystem();

    Parts parts_;
    std::unique_ptr<SystemQuitRequests> systemQuit_;
    bool trayReady_ = false;
    bool quitting_ = false;
};
