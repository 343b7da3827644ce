#include "platform/host_process.h"

#include "platform/windows/win32/host_process_win32.h"

#include <QWidget>

#include <string>

namespace platform {

void prepareHostProcess()
{
    win32host::AttachDiagnosticsConsole();
    win32host::InitializeComApartment();
    std::wstring data(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, data.data(), DWORD(data.size()));
    data.resize(length);
    const size_t slash = data.find_last_of(L'\\');
    if (length > 0 && slash != std::wstring::npos)
        win32host::RestrictDllSearch((data.substr(0, slash) + L"\\data").c_str());
    else
        win32host::RestrictDllSearch(nullptr);
}

void finishHostProcess()
{
    win32host::UninitializeComApartment();
}

void openDiagnosticsConsole()
{
    win32host::AttachDiagnosticsConsole();
}

std::vector<std::string> entryArguments(int, char**)
{
    return win32host::CollectEntryArguments();
}

void applyCaptionTheme(QWidget* window)
{
    if (window)
        win32host::ApplyCaptionTheme(reinterpret_cast<HWND>(window->winId()));
}

bool isCaptionThemeChange(const QByteArray& eventType, void* message)
{
    if (eventType != "windows_generic_MSG" || !message)
        return false;
    return static_cast<const MSG*>(message)->message == WM_DWMCOLORIZATIONCOLORCHANGED;
}

} // namespace platform
