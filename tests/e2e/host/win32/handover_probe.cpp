// A Win32 program around the host's Qt-free Windows code, run under wine by the tests:
//   first <stop-file>       first instance with a main window; counts show requests until the
//                           stop file appears, then prints "shows=N"
//   second                  a second start with the host's settings; prints what happened
//   mutex-only <stop-file>  holds the mutex but has no message-only window (a first instance
//                           that is still starting)
//   second-quick            a second start with 3 tries
//   args ...                prints the entry arguments, each in brackets
//   utf8                    prints the UTF-16 to UTF-8 conversions of a few fixed texts
//   version                 prints the names of its own version resource (the host's)
//   host-end                a first instance as the host runs it (COM, guard, message loop),
//                           then the host's steps after the loop; prints what each left behind
#include "host_process_win32.h"
#include "single_instance_win32.h"

#include <objbase.h>

#include <cstdio>
#include <cwchar>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <vector>

namespace {
int shows = 0;
const wchar_t* stopFile = nullptr;

void countShow(HWND window, void*)
{
    ++shows;
    ShowWindow(window, IsIconic(window) ? SW_RESTORE : SW_SHOW);
}

void CALLBACK checkStop(HWND, UINT, UINT_PTR, DWORD)
{
    if (GetFileAttributesW(stopFile) != INVALID_FILE_ATTRIBUTES)
        PostQuitMessage(0);
}

void runLoopUntilStopped()
{
    SetTimer(nullptr, 0, 50, checkStop);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void say(const char* text)
{
    std::fputs(text, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void report(const win32host::AcquireResult& r)
{
    std::printf("role=%s tries=%d delivered=%d\n", r.role == win32host::InstanceRole::second ? "second" : "first",
        r.tries, r.delivered ? 1 : 0);
    std::fflush(stdout);
}

int first(HINSTANCE instance)
{
    const auto result = win32host::acquireSingleInstance(instance);
    if (result.role != win32host::InstanceRole::first) {
        report(result);
        return 3;
    }
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"QuorviProbeMain";
    RegisterClassW(&windowClass);
    HWND main = CreateWindowExW(0, L"QuorviProbeMain", L"QuorviCloud", WS_OVERLAPPEDWINDOW, 10, 10, 640, 360, nullptr,
        nullptr, instance, nullptr);
    win32host::ApplyCaptionTheme(main);
    win32host::setShowCallback(countShow, nullptr);
    win32host::setMainWindow(main);
    say(main ? "ready" : "ready without a main window");
    runLoopUntilStopped();
    std::printf("shows=%d\n", shows);
    win32host::releaseSingleInstance();
    return 0;
}

// What this thread holds: its COM apartment, the message-only window and the mutex. Each probe
// leaves the state as it found it.
void printHeld(const char* when)
{
    const HRESULT again = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool comHeld = again == S_FALSE;
    if (SUCCEEDED(again))
        CoUninitialize();
    const bool windowHeld = FindWindowExW(HWND_MESSAGE, nullptr, win32host::messageWindowClass, nullptr) != nullptr;
    HANDLE probe = CreateMutexW(nullptr, FALSE, win32host::mutexName);
    const bool mutexHeld = probe && GetLastError() == ERROR_ALREADY_EXISTS;
    if (probe)
        CloseHandle(probe);
    std::printf("%s: com=%d window=%d mutex=%d\n", when, comHeld ? 1 : 0, windowHeld ? 1 : 0, mutexHeld ? 1 : 0);
    std::fflush(stdout);
}

int hostEnd(HINSTANCE instance)
{
    win32host::InitializeComApartment();
    const auto result = win32host::acquireSingleInstance(instance);
    if (result.role != win32host::InstanceRole::first) {
        report(result);
        return 3;
    }
    printHeld("running");
    PostQuitMessage(0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The host's order after its loop.
    win32host::UninitializeComApartment();
    win32host::releaseSingleInstance();
    printHeld("after the loop");
    // A second release (the guard's destructor) changes nothing.
    win32host::UninitializeComApartment();
    win32host::releaseSingleInstance();
    printHeld("released twice");
    return 0;
}

int mutexOnly()
{
    HANDLE mutex = CreateMutexW(nullptr, TRUE, win32host::mutexName);
    say("ready");
    runLoopUntilStopped();
    CloseHandle(mutex);
    return 0;
}

void printUtf8(const char* name, const wchar_t* text)
{
    const std::string out = win32host::ToUtf8(text);
    std::printf("%s:", name);
    for (unsigned char c : out)
        std::printf(" %02x", c);
    std::printf("\n");
}
void printVersionValue(const std::vector<char>& block, const wchar_t* name)
{
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || !value) {
        std::printf("missing\n");
        return;
    }
    std::printf("%s\n", win32host::ToUtf8(static_cast<const wchar_t*>(value)).c_str());
}

int printVersion()
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const DWORD size = GetFileVersionInfoSizeW(self, nullptr);
    std::vector<char> block(size ? size : 1);
    if (!size || !GetFileVersionInfoW(self, 0, size, block.data())) {
        std::printf("no version resource\n");
        return 1;
    }
    // The icon group's header: reserved, type, image count.
    HRSRC group = FindResourceW(nullptr, MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14));
    HGLOBAL data = group ? LoadResource(nullptr, group) : nullptr;
    const auto* header = data ? static_cast<const WORD*>(LockResource(data)) : nullptr;
    std::printf("icon group 101: %d images\n", header ? int(header[2]) : 0);
    for (const wchar_t* name : {L"CompanyName", L"ProductName", L"FileDescription", L"FileVersion", L"ProductVersion",
             L"InternalName", L"OriginalFilename"})
        printVersionValue(block, name);
    return 0;
}
} // namespace

int main()
{
    // Plain line ends for the shell script that reads the output.
    _setmode(_fileno(stdout), _O_BINARY);
    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    const std::wstring mode = count > 1 ? words[1] : L"";
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if ((mode == L"first" || mode == L"mutex-only") && count > 2)
        stopFile = words[2];

    if (mode == L"first" && stopFile)
        return first(instance);
    if (mode == L"mutex-only" && stopFile)
        return mutexOnly();
    if (mode == L"second") {
        report(win32host::acquireSingleInstance(instance));
        return 0;
    }
    if (mode == L"second-quick") {
        win32host::HandOverOptions options;
        options.tries = 3;
        report(win32host::acquireSingleInstance(instance, options));
        return 0;
    }
    if (mode == L"args") {
        for (const std::string& a : win32host::CollectEntryArguments())
            std::printf("[%s]", a.c_str());
        std::printf("\n");
        return 0;
    }
    if (mode == L"utf8") {
        const wchar_t unpaired[] = {L'a', wchar_t(0xD800), L'b', 0};
        const wchar_t lowAlone[] = {wchar_t(0xDC00), 0};
        const wchar_t pair[] = {wchar_t(0xD83D), wchar_t(0xDE00), 0};
        printUtf8("null", nullptr);
        printUtf8("empty", L"");
        printUtf8("ascii", L"a b");
        printUtf8("chinese", L"\u66dc\u79be");
        printUtf8("pair", pair);
        printUtf8("unpaired", unpaired);
        printUtf8("low-alone", lowAlone);
        return 0;
    }
    if (mode == L"version")
        return printVersion();
    if (mode == L"host-end")
        return hostEnd(instance);
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}
