#pragma once

// The contract between the host executable and the app library. Both sides are built from this
// one header; abiVersion guards against a host and a library from different builds.

class QWidget;

struct QuorviHostApi {
    int abiVersion;
    // The arguments after the program path, in UTF-8.
    int argc;
    const char* const* argv;
    // The host's main window; hidden until the app shows it.
    QWidget* window;
};

inline constexpr int quorviHostAbiVersion = 1;
inline constexpr const char* quorviAppEntryName = "quorvi_app_main";

using QuorviAppEntry = int (*)(const QuorviHostApi* host);
