#include "platform/process_marks.h"

#include <windows.h>

namespace {

// The creation time of the process behind the handle, in 100 ns steps since 1601 (UTC).
std::optional<QString> creationMark(HANDLE process)
{
    FILETIME created {}, exited {}, kernel {}, user {};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    const quint64 ticks = (quint64(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    return QString::number(ticks);
}

} // namespace

namespace processmarks {

std::optional<QString> startMark(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, DWORD(pid));
    if (!process)
        return std::nullopt;
    const std::optional<QString> mark = creationMark(process);
    CloseHandle(process);
    return mark;
}

bool endIfStartedAt(qint64 pid, const QString& mark)
{
    if (pid <= 0 || mark.isEmpty())
        return false;
    // The handle holds the process: its id cannot pass to another one between check and end.
    HANDLE process
        = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    bool ended = false;
    if (creationMark(process) == mark && TerminateProcess(process, 1)) {
        WaitForSingleObject(process, 3000);
        ended = true;
    }
    CloseHandle(process);
    return ended;
}

} // namespace processmarks
