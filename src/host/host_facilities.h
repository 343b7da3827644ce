#pragma once

#include "loading_web_view_factory.h"
#include "main/host_api.h"
#include "platform/desktop/clipboard_share_service.h"
#include "platform/desktop/desktop_url_launcher.h"
#include "platform/desktop/qt_screen_info.h"
#include "platform/desktop/qt_window_manager.h"
#include "platform/desktop/system_tray_backend.h"
#include "platform/secure_store.h"

#include <string>
#include <vector>

// The seven facilities the host hands to the app library, owned for the life of the process.
class HostFacilities final {
public:
    HostFacilities(QWidget* window, std::vector<std::string> arguments);
    Q_DISABLE_COPY_MOVE(HostFacilities)

    const QuorviHostApi& api() const { return api_; }
    QtWindowManager& windowManager() { return windowManager_; }

private:
    // The keychain, with a time limit on each operation.
    TimeLimitedSecureStore secureStore_;
    QtScreenInfo screen_;
    SystemTrayBackend tray_;
    DesktopUrlLauncher urlLauncher_;
    ClipboardShareService share_;
    LoadingWebViewFactory webView_;
    QtWindowManager windowManager_;
    std::vector<std::string> arguments_;
    std::vector<const char*> argumentPointers_;
    QuorviHostApi api_ {};
};
