#pragma once

#include <QCoroTask>

class QWidget;

// The points where the shell calls services of other areas. Each hook says what it stands for;
// one whose service is not built yet keeps a stand-in body until it lands.
namespace hooks {

// Creates the process-wide connection facade (UnifiedVpnService::instance()) when it does not
// exist yet.
void obtainConnectionFacade();
// UnifiedVpnService::instance().disconnect(): stops every core of both modes and switches the
// system proxy off; false when a step failed. Never throws.
QCoro::Task<bool> disconnectConnection();
// V2rayService::instance().loadTunState(): reads "tun_mode_enabled".
QCoro::Task<> loadTunState();

// The root application page that VelorApp shows first: the sign-in gate (AuthGate). The caller
// owns what it gives.
QWidget* createRootPage();

} // namespace hooks
