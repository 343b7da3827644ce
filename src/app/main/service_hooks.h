#pragma once

#include <QCoroTask>

class QWidget;

// The points where the shell calls services of other areas that are not built yet. Each hook
// says what it stands for; when the service lands, the hook calls it.
namespace hooks {

// UnifiedVpnService: creates the connection facade. Not built yet: does nothing.
void obtainConnectionFacade();
// UnifiedVpnService.disconnect. Not built yet: nothing runs, so it gives true.
QCoro::Task<bool> disconnectConnection();
// V2rayService.loadTunState: reads "tun_mode_enabled". Not built yet: does nothing.
QCoro::Task<> loadTunState();

// VelorApp: the root view with the sign-in gate. Not built yet: a plain placeholder page.
QWidget* createRootView();

} // namespace hooks
