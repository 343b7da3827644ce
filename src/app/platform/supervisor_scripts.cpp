#include "platform/supervisor_scripts.h"

namespace supervisor {

namespace {
QString ps(const QString& text)
{
    return wincmd::powershellLiteral(text);
}

QString stripExe(const QString& imageName)
{
    return imageName.endsWith(QStringLiteral(".exe"), Qt::CaseInsensitive) ? imageName.chopped(4) : imageName;
}
} // namespace

QString shellLiteral(const QString& text)
{
    QString out = text;
    out.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + out + u'\'';
}

QString powershellScript(const Files& files)
{
    // CRLF line ends: the file is read by Windows PowerShell.
    const QStringList lines {
        QStringLiteral("$singbox = ") + ps(files.core),
        QStringLiteral("$config = ") + ps(files.config),
        QStringLiteral("$log = ") + ps(files.log),
        QStringLiteral("$flagDir = ") + ps(files.flagFolder),
        QStringLiteral("$stopFlag = Join-Path $flagDir ") + ps(QString::fromLatin1(stopFlagName)),
        QStringLiteral("$reloadFlag = Join-Path $flagDir ") + ps(QString::fromLatin1(reloadFlagName)),
        QStringLiteral("Stop-Process -Name sing-box -Force -ErrorAction SilentlyContinue"),
        QStringLiteral("while ($true) {"),
        QStringLiteral("    if (Test-Path -LiteralPath $stopFlag) { Remove-Item -LiteralPath $stopFlag -Force; exit }"),
        QStringLiteral(
            "    $proc = Start-Process -FilePath $singbox -ArgumentList 'run', '-c', ('\"' + $config + '\"') "
            "-PassThru -WindowStyle Hidden"),
        QStringLiteral("    while (-not $proc.HasExited) {"),
        QStringLiteral(
            "        if (Test-Path -LiteralPath $stopFlag) { $proc.Kill(); Remove-Item -LiteralPath $stopFlag "
            "-Force; exit }"),
        QStringLiteral("        elseif (Test-Path -LiteralPath $reloadFlag) { $proc.Kill(); Remove-Item -LiteralPath "
                       "$reloadFlag -Force; break }"),
        QStringLiteral("        else { Start-Sleep -Milliseconds 500 }"),
        QStringLiteral("    }"),
        QStringLiteral("    if ($proc.HasExited) {"),
        QStringLiteral(
            "        if (Test-Path -LiteralPath $stopFlag) { Remove-Item -LiteralPath $stopFlag -Force; exit }"),
        QStringLiteral("        else { Start-Sleep -Seconds 2 }"),
        QStringLiteral("    }"),
        QStringLiteral("}"),
    };
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString posixScript(const Files& files)
{
    QString s;
    s += QStringLiteral("#!/bin/sh\n");
    s += QStringLiteral("# Keeps the TUN core running until the stop flag appears.\n");
    s += QStringLiteral("singbox=") + shellLiteral(files.core) + u'\n';
    s += QStringLiteral("config=") + shellLiteral(files.config) + u'\n';
    s += QStringLiteral("flagDir=") + shellLiteral(files.flagFolder) + u'\n';
    s += QStringLiteral("stopFlag=\"$flagDir/") + QString::fromLatin1(stopFlagName) + QStringLiteral("\"\n");
    s += QStringLiteral("reloadFlag=\"$flagDir/") + QString::fromLatin1(reloadFlagName) + QStringLiteral("\"\n");
    s += QStringLiteral(R"sh(
# Asks the core to end and forces it after a second.
endCore() {
    kill "$pid" 2>/dev/null
    tries=0
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -lt 10 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
}

# Cores left from an earlier run: processes running this very executable file (same inode; the
# test is built into the shell, so the scan starts no program per process).
endOldCores() {
    [ -f "$singbox" ] || return 0
    for entry in /proc/[0-9]*; do
        if [ "$entry/exe" -ef "$singbox" ]; then
            kill -9 "${entry#/proc/}" 2>/dev/null
        fi
    done
}

supervise() {
    endOldCores
    while :; do
        if [ -e "$stopFlag" ]; then rm -f -- "$stopFlag"; exit 0; fi
        "$singbox" run -c "$config" </dev/null >/dev/null 2>&1 &
        pid=$!
        reloaded=0
        while kill -0 "$pid" 2>/dev/null; do
            if [ -e "$stopFlag" ]; then endCore; rm -f -- "$stopFlag"; exit 0; fi
            if [ -e "$reloadFlag" ]; then endCore; rm -f -- "$reloadFlag"; reloaded=1; break; fi
            sleep 0.5
        done
        if [ "$reloaded" -eq 0 ]; then
            if [ -e "$stopFlag" ]; then rm -f -- "$stopFlag"; exit 0; fi
            sleep 2
        fi
    done
}

supervise </dev/null >/dev/null 2>&1 &
exit 0
)sh");
    return s;
}

} // namespace supervisor

namespace wincmd {

CommandLine elevatedScript(const QString& scriptPath)
{
    const QString text
        = QStringLiteral("Start-Process powershell -ArgumentList \"-ExecutionPolicy Bypass\", \"-File\", ")
        + powershellLiteral(u'"' + scriptPath + u'"') + QStringLiteral(" -Verb RunAs -WindowStyle Hidden");
    return {QStringLiteral("powershell"), {QStringLiteral("-Command"), text}};
}

CommandLine elevatedTaskkill(const QString& imageName)
{
    const QString text = QStringLiteral("Start-Process taskkill -ArgumentList \"/F /T /IM ") + imageName
        + QStringLiteral("\" -Verb RunAs -WindowStyle Hidden");
    return {QStringLiteral("powershell"), {QStringLiteral("-Command"), text}};
}

} // namespace wincmd

namespace posixcmd {

namespace {
CommandLine elevated(QString program, QStringList arguments, bool asRoot)
{
    if (asRoot)
        return {std::move(program), std::move(arguments)};
    return {QStringLiteral("pkexec"), QStringList {program} + arguments};
}
} // namespace

CommandLine elevatedScript(const QString& scriptPath, bool asRoot)
{
    return elevated(QStringLiteral("/bin/sh"), {scriptPath}, asRoot);
}

CommandLine elevatedKill(const QString& imageName, bool asRoot)
{
    return elevated(QStringLiteral("pkill"),
        {QStringLiteral("-KILL"), QStringLiteral("-x"), supervisor::stripExe(imageName)}, asRoot);
}

} // namespace posixcmd
