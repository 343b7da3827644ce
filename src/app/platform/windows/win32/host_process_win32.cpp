#include "host_process_win32.h"

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iostream>

namespace win32host {

void OpenConsoleWindow()
{
    if (!AllocConsole())
        return;
    FILE* unused = nullptr;
    if (freopen_s(&unused, "CONOUT$", "w", stdout) != 0)
        _dup2(_fileno(stdout), 1);
    if (freopen_s(&unused, "CONOUT$", "w", stderr) != 0)
        _dup2(_fileno(stdout), 2);
    std::ios::sync_with_stdio();
}

void AttachDiagnosticsConsole()
{
    if (!AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (IsDebuggerPresent())
            OpenConsoleWindow();
        return;
    }
    // A window program starts with its streams unconnected; a stream redirected by the starter
    // (a file, a pipe) keeps its target.
    FILE* unused = nullptr;
    if (_fileno(stdout) < 0)
        freopen_s(&unused, "CONOUT$", "w", stdout);
    if (_fileno(stderr) < 0)
        freopen_s(&unused, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
}

namespace {
// Whether this thread's CoInitializeEx call counted (S_OK or S_FALSE); a refused one
// (RPC_E_CHANGED_MODE) must not be balanced.
bool comEntered = false;
} // namespace

void InitializeComApartment()
{
    comEntered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
}

void UninitializeComApartment()
{
    if (!comEntered)
        return;
    comEntered = false;
    CoUninitialize();
}

void RestrictDllSearch(const wchar_t* dataFolder)
{
    SetDefaultDllDirectories(
        LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_USER_DIRS);
    if (dataFolder && *dataFolder)
        AddDllDirectory(dataFolder);
}

std::string ToUtf8(const wchar_t* text)
{
    if (!text)
        return {};
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, nullptr, 0, nullptr, nullptr);
    if (length - 1 <= 0)
        return {};
    std::string out(size_t(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text, -1, out.data(), length, nullptr, nullptr) == 0)
        return {};
    out.resize(size_t(length - 1));
    return out;
}

std::vector<std::string> SplitEntryArguments(const wchar_t* commandLine)
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t** words = CommandLineToArgvW(commandLine, &count);
    if (!words)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(ToUtf8(words[i]));
    LocalFree(words);
    return out;
}

std::vector<std::string> CollectEntryArguments()
{
    return SplitEntryArguments(GetCommandLineW());
}

void ApplyCaptionTheme(HWND window)
{
    if (!window)
        return;
    // Attribute numbers of newer SDKs, spelled out for older headers.
    constexpr DWORD immersiveDarkMode = 20;
    constexpr DWORD borderColor = 34;
    constexpr DWORD captionColor = 35;
    constexpr DWORD textColor = 36;
    const BOOL dark = TRUE;
    const COLORREF caption = RGB(0x0F, 0x12, 0x17);
    const COLORREF text = RGB(0xE6, 0xB8, 0x4C);
    const COLORREF border = RGB(0x3A, 0x31, 0x1E);
    DwmSetWindowAttribute(window, immersiveDarkMode, &dark, sizeof(dark));
    DwmSetWindowAttribute(window, captionColor, &caption, sizeof(caption));
    DwmSetWindowAttribute(window, textColor, &text, sizeof(text));
    DwmSetWindowAttribute(window, borderColor, &border, sizeof(border));
}

} // namespace win32host
