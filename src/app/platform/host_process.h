#pragma once

#include <QByteArray>

#include <string>
#include <vector>

class QWidget;

// What the host executable does differently per system. Called by the host only.
namespace platform {

// Before the UI toolkit starts. Windows: the diagnostics console (the parent's, or one of its own
// under a debugger), COM as a single-threaded apartment, DLL lookup limited to the program's
// folders. Elsewhere: nothing.
void prepareHostProcess();

// After the event loop, before the guard is released. Windows: leaves the COM apartment that
// prepareHostProcess entered. Elsewhere: nothing.
void finishHostProcess();

// The diagnostics console alone (the parent's, or one of its own under a debugger), for a second
// start that only reports its hand-over. Elsewhere: nothing (the standard streams are the console).
void openDiagnosticsConsole();

// The command-line arguments after the program path, as UTF-8, in order; an argument that does
// not convert becomes "". Windows reads the process's UTF-16 command line; elsewhere argv is used,
// and a byte sequence that is not UTF-8 does not convert. Call before QApplication takes out its
// own options.
std::vector<std::string> entryArguments(int argc, char** argv);

// The text itself when it is well-formed UTF-8, else "".
std::string utf8OrEmpty(const char* text);

// The dark caption colours of the main window (Windows; elsewhere the desktop draws the frame).
void applyCaptionTheme(QWidget* window);
// Whether a native event of the main window asks for the caption colours again (the system's
// accent colour changed).
bool isCaptionThemeChange(const QByteArray& eventType, void* message);

} // namespace platform
