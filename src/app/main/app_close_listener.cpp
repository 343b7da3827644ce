#include "main/app_close_listener.h"

#include "core/async.h"
#include "core/log.h"
#include "main/app_lifecycle.h"
#include "main/window_activity.h"

void AppCloseListener::onWindowClose()
{
    async::fireAndForget(handleClose(), QStringLiteral("[AppCloseListener]"));
}

QCoro::Task<> AppCloseListener::handleClose()
{
    if (lifecycle_.quitting())
        co_return;
    if (lifecycle_.trayReady()) {
        applog::line(u"[AppCloseListener]", QStringLiteral("X pressed -> hide to tray"));
        co_await windowManager_.hide();
        WindowActivity::instance().setActive(false);
        co_return;
    }
    applog::line(u"[AppCloseListener]", QStringLiteral("X pressed before tray ready -> quit"));
    co_await lifecycle_.quitApp();
}
