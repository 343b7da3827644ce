#pragma once

#include <QString>
#include <QStringList>

// The Windows command lines the program runs, as program and arguments. Pure functions, so the
// exact texts are tested on every system.
namespace wincmd {

struct CommandLine {
    QString program;
    QStringList arguments;
    bool operator==(const CommandLine&) const = default;
};

// A PowerShell single-quoted string literal. PowerShell ends such a literal at any of its five
// single-quote characters (' and U+2018 to U+201B), so each of them is doubled.
QString powershellLiteral(const QString& text);

// A folder in Windows form ending in exactly one backslash, so that a prefix test does not match
// a sibling folder ("C:\App" must not match "C:\App-beta\x.exe").
QString folderPrefix(const QString& folder);

// tasklist /FI "IMAGENAME eq <image>" /NH
CommandLine tasklistImage(const QString& imageName);

// taskkill /F [/T] /IM <image>
CommandLine taskkillImage(const QString& imageName, bool tree);

// powershell -NoProfile -NonInteractive -Command <script>: force-stops every process of one of
// the names (without ".exe") whose executable lies inside one of the folders, letter case
// ignored. The folders reach the script only as literals; names other than plain file names are
// dropped, and without a name the script does nothing.
CommandLine stopProcessesUnderFolders(const QStringList& processNames, const QStringList& folders);

} // namespace wincmd
