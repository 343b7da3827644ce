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

struct Search {
    DWORD process = 0;
    HWND found = nullptr;
};

// The program's main window: a top-level Qt window without an owner (dialogs have one) in the
// process whose message-only window serves the hand-over. Its title changes with the language.
BOOL CALLBACK findMain(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<Search*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || GetWindow(window, GW_OWNER))
        return TRUE;
    wchar_t className[128] = {};
    GetClassNameW(window, className, 128);
    if (std::wcsstr(className, L"QWindowIcon")) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

HWND mainWindow()
{
    HWND messageWindow = FindWindowExW(HWND_MESSAGE, nullptr, win32host::messageWindowClass, nullptr);
    if (!messageWindow)
        return nullptr;
    Search search;
    GetWindowThreadProcessId(messageWindow, &search.process);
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
