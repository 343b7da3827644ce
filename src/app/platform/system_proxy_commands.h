#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The Windows command lines that switch the per-user system proxy, as whole texts for
// ProcessRunner::runCommandLine. Pure functions, so the exact texts are tested on every system.
namespace wincmd {

// HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings
QString internetSettingsKey();

// Points the proxy at 127.0.0.1:<httpPort> and switches it on: two `reg add` lines, in order.
QStringList systemProxyOn(int httpPort);

// Switches the proxy off (the server value is left as it is).
QStringList systemProxyOff();

// reg query "<key>" /v <name>: prints the one value.
QString internetSettingsQuery(const QString& valueName);

// The data of the value `name` in the output of reg query ("    ProxyEnable    REG_DWORD    0x1");
// none when the output holds no such line.
std::optional<QString> regQueryData(const QString& output, const QString& name);

// A REG_DWORD as reg query prints it ("0x1"); none for anything else.
std::optional<quint32> regDwordValue(const QString& data);

} // namespace wincmd
