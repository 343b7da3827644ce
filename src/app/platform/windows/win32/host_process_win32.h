#pragma once

// Process set-up of the host with the Win32 API only (no Qt).

#include <windows.h>

#include <string>
#include <vector>

namespace win32host {

// Gives the process a console of its own and points stdout and stderr at it.
void OpenConsoleWindow();

// Output goes to the console of the parent when there is one (a start from a console window);
// a start under a debugger without one gets a console of its own; a normal start has none.
void AttachDiagnosticsConsole();

// Initialises COM for this thread as a single-threaded apartment (before the UI toolkit starts).
void InitializeComApartment();
// After the message loop: leaves the apartment again when InitializeComApartment entered it.
void UninitializeComApartment();

// DLLs are looked up only in the program's folder, the system folder and folders added with
// AddDllDirectory, never in the current folder.
void RestrictDllSearch(const wchar_t* dataFolder);

// UTF-16 to UTF-8; a null text, or one that does not convert (an unpaired surrogate), gives "".
std::string ToUtf8(const wchar_t* text);

// The arguments of a command line after the program path, as UTF-8, in order; an argument
// that does not convert becomes "". An unsplittable line gives an empty list.
std::vector<std::string> SplitEntryArguments(const wchar_t* commandLine);

// SplitEntryArguments of this process's command line.
std::vector<std::string> CollectEntryArguments();

// The dark caption: immersive dark mode, caption, caption text and border colours. Refused
// attributes (older Windows) are ignored.
void ApplyCaptionTheme(HWND window);

} // namespace win32host
