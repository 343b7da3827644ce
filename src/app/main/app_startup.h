#pragma once

#include "platform/window_manager.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class ActivityListener;
class AppCloseListener;
class AppLifecycle;
class StartupServices;
class TrayService;

// Brings folders, stored settings, services and the window into place in a fixed order, then
// shows the root view. The window is shown only after the stored settings, the routing store
// and the close handling are in place; the rule-data installation may still be running.
class AppStartup final : public QObject {
    Q_OBJECT
public:
    AppStartup(StartupServices& services, WindowManager& windowManager, TrayService& tray, AppLifecycle& lifecycle);
    ~AppStartup() override;
    Q_DISABLE_COPY_MOVE(AppStartup)

    // The options the window takes before it is first shown.
    static WindowOptions windowOptions();

    // Runs every step. A step the order cannot do without (close handling, stored TUN flag and
    // routing, window) that fails prints "[Main] start-up failed: …" and ends the process with 1.
    QCoro::Task<> run();

    // Whether the root view has been handed to the window.
    bool finished() const { return finished_; }
    // Whether a step that start-up cannot do without failed.
    bool failed() const { return failed_; }

private:
    QCoro::Task<> runSteps();
    QCoro::Task<> registerExitCleanup();
    void startRuleData();
    std::function<void()> trayShowHandler();
    QCoro::Task<> showWindow();

    StartupServices& services_;
    WindowManager& windowManager_;
    TrayService& tray_;
    AppLifecycle& lifecycle_;
    std::unique_ptr<AppCloseListener> closeListener_;
    std::unique_ptr<ActivityListener> activityListener_;
    QPointer<QWidget> rootView_;
    bool finished_ = false;
    bool failed_ = false;
};
