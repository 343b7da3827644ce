#pragma once

#include "platform/url_launcher.h"

// The desktop's launcher (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl url) override;
    QCoro::Task<bool> launch(QUrl url) override;
};
