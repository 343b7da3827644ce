#include "single_instance_win32.h"

namespace win32host {
namespace {
UINT showMessageId = 0;
HWND mainWindowHandle = nullptr;
HANDLE mutexHandle = nullptr;
HWND messageWindow = nullptr;
HINSTANCE moduleInstance = nullptr;
ShowCallback showCallback = nullptr;
void* showContext = nullptr;

void bringToFront(HWND window)
{
    BringWindowToTop(window);
    SetForegroundWindow(window);
    SetActiveWindow(window);
}
} // namespace

AcquireResult acquireSingleInstance(HINSTANCE instance, const HandOverOptions& options)
{
    moduleInstance = instance;
    showMessageId = RegisterWindowMessageW(showMessageName);

    mutexHandle = CreateMutexW(nullptr, TRUE, mutexName);
    if (mutexHandle && GetLastError() == ERROR_ALREADY_EXISTS) {
        AcquireResult result;
        result.role = InstanceRole::second;
        for (int i = 0; i < options.tries; ++i) {
            ++result.tries;
            HWND target = FindWindowExW(HWND_MESSAGE, nullptr, messageWindowClass, nullptr);
            if (target) {
                DWORD_PTR answer = 0;
                if (SendMessageTimeoutW(
                        target, showMessageId, 0, 0, SMTO_ABORTIFHUNG, options.sendTimeoutMs, &answer)) {
                    result.delivered = true;
                    break;
                }
            }
            Sleep(options.pauseMs);
        }
        CloseHandle(mutexHandle);
        mutexHandle = nullptr;
        return result;
    }

    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = ShowHandOverProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = messageWindowClass;
    if (RegisterClassW(&windowClass))
        messageWindow
            = CreateWindowExW(0, messageWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    return {};
}

void setShowCallback(ShowCallback callback, void* context)
{
    showCallback = callback;
    showContext = context;
}

void setMainWindow(HWND window)
{
    mainWindowHandle = window;
}
HWND mainWindow()
{
    return mainWindowHandle;
}

void releaseSingleInstance()
{
    if (messageWindow) {
        DestroyWindow(messageWindow);
        messageWindow = nullptr;
        UnregisterClassW(messageWindowClass, moduleInstance);
    }
    if (mutexHandle) {
        ReleaseMutex(mutexHandle);
        CloseHandle(mutexHandle);
        mutexHandle = nullptr;
    }
}

LRESULT CALLBACK ShowHandOverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (showMessageId == 0 || message != showMessageId)
        return DefWindowProcW(window, message, wParam, lParam);
    HWND main = mainWindowHandle;
    if (!main || !IsWindow(main))
        return 0;

    // Also brings back a window that was hidden to the tray.
    if (showCallback)
        showCallback(main, showContext);
    else
        ShowWindow(main, IsIconic(main) ? SW_RESTORE : SW_SHOW);

    HWND foreground = GetForegroundWindow();
    if (!foreground) {
        bringToFront(main);
        return 0;
    }
    // The foreground lock lets only the foreground thread hand the foreground on, so join its
    // input for the moment of the switch.
    const DWORD foregroundThread = GetWindowThreadProcessId(foreground, nullptr);
    const DWORD ownThread = GetCurrentThreadId();
    bool attached = false;
    if (foregroundThread != 0 && foregroundThread != ownThread)
        attached = AttachThreadInput(ownThread, foregroundThread, TRUE) != FALSE;
    bringToFront(main);
    if (attached)
        AttachThreadInput(ownThread, foregroundThread, FALSE);
    return 0;
}

} // namespace win32host
