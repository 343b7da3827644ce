#include "host_facilities.h"

#include "core/build_settings.h"

HostFacilities::HostFacilities(QWidget* window, std::vector<std::string> arguments)
    : secureStore_(std::make_unique<KeychainSecureStore>(QString(buildsettings::productName)))
    , windowManager_(window)
    , arguments_(std::move(arguments))
{
    for (const std::string& a : arguments_)
        argumentPointers_.push_back(a.c_str());
    api_.abiVersion = quorviHostAbiVersion;
    api_.argc = int(argumentPointers_.size());
    api_.argv = argumentPointers_.data();
    api_.window = window;
    api_.secureStore = &secureStore_;
    api_.screen = &screen_;
    api_.tray = &tray_;
    api_.urlLauncher = &urlLauncher_;
    api_.share = &share_;
    api_.webView = &webView_;
    api_.windowManager = &windowManager_;
}
