#pragma once

// The contract between the host executable and the app library. Both sides are built from this
// one header by the same compiler; abiVersion guards against a host and a library from different
// builds. The host owns every object named here for the life of the process.

class QWidget;
class SecureStore;
class ScreenInfo;
class TrayBackend;
class UrlLauncher;
class ShareService;
class WebViewFactory;
class WindowManager;

struct QuorviHostApi {
    int abiVersion;
    // The arguments after the program path, in UTF-8 (one that did not convert is empty).
    int argc;
    const char* const* argv;
    // The host's main window; hidden until the app shows it.
    QWidget* window;
    // The seven facilities the host provides.
    SecureStore* secureStore;
    ScreenInfo* screen;
    TrayBackend* tray;
    UrlLauncher* urlLauncher;
    ShareService* share;
    WebViewFactory* webView;
    WindowManager* windowManager;
};

inline constexpr int quorviHostAbiVersion = 3;
inline constexpr const char* quorviAppEntryName = "quorvi_app_main";

// Gives 0 when the app has started; anything else makes the host exit with 1.
using QuorviAppEntry = int (*)(const QuorviHostApi* host);
