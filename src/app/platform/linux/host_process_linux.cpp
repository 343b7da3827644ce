#include "platform/host_process.h"

namespace platform {

void prepareHostProcess() { }

void finishHostProcess() { }

void openDiagnosticsConsole() { }

std::vector<std::string> entryArguments(int argc, char** argv)
{
    std::vector<std::string> out;
    for (int i = 1; i < argc; ++i)
        out.push_back(utf8OrEmpty(argv[i]));
    return out;
}

void applyCaptionTheme(QWidget*) { }

bool isCaptionThemeChange(const QByteArray&, void*)
{
    return false;
}

} // namespace platform
