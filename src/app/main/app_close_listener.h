#pragma once

#include "platform/window_manager.h"

#include <QCoroTask>

class AppLifecycle;

// The close button: hides the window to the tray once the tray is ready, quits before that,
// and does nothing while quitting.
class AppCloseListener final : public WindowListener {
public:
    AppCloseListener(AppLifecycle& lifecycle, WindowManager& windowManager)
        : lifecycle_(lifecycle)
        , windowManager_(windowManager)
    {
    }

    void onWindowClose() override;
    QCoro::Task<> handleClose();

private:
    AppLifecycle& lifecycle_;
    WindowManager& windowManager_;
};
