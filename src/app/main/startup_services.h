#pragma once

#include <QCoroTask>

class QWidget;

// The services that start-up calls, one method per step. The defaults call the program's own
// services; tests replace them to record the order.
class StartupServices {
public:
    virtual ~StartupServices() = default;

    virtual QCoro::Task<> migrateCompanyDataDir();
    virtual QCoro::Task<> loadLocale();
    virtual QCoro::Task<> loadMotionPolicy();
    // Prints its own failure; never throws.
    virtual void startCpuWatchdog();
    virtual QCoro::Task<> migrateLegacyAppData();
    // Undoes what an earlier run left when it was killed while connected; never throws.
    virtual QCoro::Task<> recoverEarlierRun();
    virtual QCoro::Task<> loadTunState();
    virtual QCoro::Task<> loadRoutingStore();
    virtual QCoro::Task<> ensureRuleDataBundled();
    virtual void startRuleDataAutoUpdate();
    // Tells the motion policy whether the window has the focus.
    virtual void setMotionFocused(bool focused);
    // The root view (VelorApp over the sign-in gate), which the window then shows.
    virtual QWidget* createRootView();
};
