#pragma once

#include <QtGlobal>

namespace platform {

// The name of the operating system the program was built for, in lower case ("windows", "linux").
constexpr const char* osName()
{
#if defined(Q_OS_WIN)
    return "windows";
#elif defined(Q_OS_MACOS)
    return "macos";
#elif defined(Q_OS_LINUX)
    return "linux";
#else
    return "unknown";
#endif
}

// The file-name suffix of executables (".exe" on Windows, none elsewhere).
constexpr const char* executableSuffix()
{
#if defined(Q_OS_WIN)
    return ".exe";
#else
    return "";
#endif
}

} // namespace platform
