// Drives the Windows program from outside under wine, as a user or the system would: finds its
// main window, closes it, tells whether it is shown, and whether the single-instance mutex is
// still held. Win32 only; built with mingw-w64 by scripts/windows-wine-check.
//   program_driver visible         prints "visible=0|1" (no window: "visible=none")
//   program_driver close           sends WM_CLOSE to the main window
//   program_driver mutex           prints "mutex=held|free"
//   program_driver endsession      asks the main window as the system does at a log-off
//                                  (WM_QUERYENDSESSION, then WM_ENDSESSION)
#include "single_instance_win32.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

const wchar_t* const windowTitle = L"QuorviCloud";

struct Search {
    HWND found = nullptr;
};

BOOL CALLBACK findMain(HWND window, LPARAM param)
{
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (std::wcscmp(title, windowTitle) == 0) {
        reinterpret_cast<Search*>(param)->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND mainWindow()
{
    Search search;
    EnumWindows(findMain, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    const char* command = argv[1];
    if (std::strcmp(command, "visible") == 0) {
        HWND window = mainWindow();
        std::printf("visible=%s\n", window ? (IsWindowVisible(window) ? "1" : "0") : "none");
        return 0;
    }
    if (std::strcmp(command, "close") == 0) {
        HWND window = mainWindow();
        if (!window)
            return 1;
        PostMessageW(window, WM_CLOSE, 0, 0);
        return 0;
    }
    if (std::strcmp(command, "endsession") == 0) {
        HWND window = mainWindow();
        if (!window)
            return 1;
        DWORD_PTR answer = 0;
        SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
        return 0;
    }
    if (std::strcmp(command, "mutex") == 0) {
        HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, win32host::mutexName);
        std::printf("mutex=%s\n", mutex ? "held" : "free");
        if (mutex)
            CloseHandle(mutex);
        return 0;
    }
    return 2;
}
