#pragma once

#include "platform/win_commands.h"

#include <QString>
#include <QStringList>

// The supervisor that keeps the TUN core running with elevated rights, as script texts, and the
// command lines that start it. Pure functions, so the exact texts are tested on every system.
//
// Both scripts speak one protocol through two empty flag files in the flag folder: "config.stop"
// ends the core and the supervisor (which removes the flag), "config.reload" restarts the core
// with the current document (the flag is removed). The flags are looked at every 500 ms; a core
// that exits by itself is started again after 2 s.
namespace supervisor {

inline constexpr const char* stopFlagName = "config.stop";
inline constexpr const char* reloadFlagName = "config.reload";

// Paths in the running system's form.
struct Files {
    QString core; // the sing-box executable
    QString config; // its document
    QString log; // its log (written by the core through the document)
    QString flagFolder; // where the flag files appear
};

// runner.ps1: every path is a single-quoted PowerShell literal, so no character of a folder name
// ($, a backtick, quotes) can change what the elevated script runs. Start-Process joins its
// argument list without quoting, so the document path is handed over in double quotes.
QString powershellScript(const Files& files);

// The POSIX shell form. Every path is a single-quoted shell literal and every expansion is
// quoted. Run with `sh <script>`, it puts the supervisor in the background and exits 0 at once,
// as the elevated start on Windows returns once the hidden script runs. Old cores are the
// processes running the same executable file.
QString posixScript(const Files& files);

// A single-quoted POSIX shell word ("'" becomes '\'').
QString shellLiteral(const QString& text);

} // namespace supervisor

namespace wincmd {

// powershell -Command "Start-Process powershell -ArgumentList ... -File <script> -Verb RunAs
// -WindowStyle Hidden": asks for elevation and runs the script hidden; the outer PowerShell ends
// at once. The script path reaches the elevated PowerShell as one double-quoted argument.
CommandLine elevatedScript(const QString& scriptPath);

// powershell -Command "Start-Process taskkill -ArgumentList \"/F /T /IM <image>\" -Verb RunAs
// -WindowStyle Hidden". The image name is the program's own constant.
CommandLine elevatedTaskkill(const QString& imageName);

} // namespace wincmd

namespace posixcmd {

struct CommandLine {
    QString program;
    QStringList arguments;
    bool operator==(const CommandLine&) const = default;
};

// /bin/sh <script>, through pkexec unless the program already runs as root.
CommandLine elevatedScript(const QString& scriptPath, bool asRoot);

// pkill -KILL -x <name> (without ".exe"), through pkexec unless already root.
CommandLine elevatedKill(const QString& imageName, bool asRoot);

} // namespace posixcmd
