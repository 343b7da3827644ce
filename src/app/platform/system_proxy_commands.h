#pragma once

#include <QString>
#include <QStringList>

// The Windows command lines that switch the per-user system proxy, as whole texts for
// ProcessRunner::runCommandLine. Pure functions, so the exact texts are tested on every system.
namespace wincmd {

// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings
QString internetSettingsKey();

// Points the proxy at 127.0.0.1:<httpPort> and switches it on: two `reg add` lines, in order.
QStringList systemProxyOn(int httpPort);

// Switches the proxy off (the server value is left as it is).
QStringList systemProxyOff();

} // namespace wincmd
