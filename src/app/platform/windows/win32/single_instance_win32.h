#pragma once

// The single-instance guard and the show hand-over with the Win32 API only (no Qt), so that it
// is built and run on its own as well.

#include <windows.h>

namespace win32host {

// The three names share one suffix; other builds of the program look for exactly these.
inline constexpr const wchar_t* showMessageName = L"VelorClientSingleInstanceShow-quorvivpn-7f3a9c-lumeno";
inline constexpr const wchar_t* mutexName = L"Local\\VelorClientSingleInstance-quorvivpn-7f3a9c-lumeno";
inline constexpr const wchar_t* messageWindowClass = L"VelorClientSingleInstanceMsgWnd-quorvivpn-7f3a9c-lumeno";

struct HandOverOptions {
    int tries = 50;
    DWORD pauseMs = 100;
    UINT sendTimeoutMs = 3000;
};

enum class InstanceRole { first, second };

struct AcquireResult {
    InstanceRole role = InstanceRole::first;
    // Second instance only: the tries made and whether one send was answered.
    int tries = 0;
    bool delivered = false;
};

// Registers the show message and creates the mutex. A second instance (the mutex already
// existed) sends the show message to the first one's message-only window, up to `tries` times
// `pauseMs` apart, each send given up after `sendTimeoutMs` or at once when that window's thread
// hangs; it then closes its mutex handle. A first instance (also when the mutex cannot be made
// at all: it then runs without the guard) creates its message-only window.
AcquireResult acquireSingleInstance(HINSTANCE instance, const HandOverOptions& options = {});

// Runs instead of the plain restore-or-show when the show message arrives (the Qt host shows its
// window through Qt, so Qt's idea of visibility stays right). The foreground hand-over follows.
using ShowCallback = void (*)(HWND window, void* context);
void setShowCallback(ShowCallback callback, void* context);

// The main window the show message brings forward; null before it exists.
void setMainWindow(HWND window);
HWND mainWindow();

// Destroys the message-only window and releases the mutex (a normal end of the first instance).
// Does nothing the second time, and nothing for a second instance.
void releaseSingleInstance();

// The message-only window's procedure.
LRESULT CALLBACK ShowHandOverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace win32host
