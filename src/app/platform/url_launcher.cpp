#include "platform/url_launcher.h"

namespace {
// Stands in while no host has handed over a launcher: nothing is opened.
class NoUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override { co_return false; }
};

UrlLauncher* installed = nullptr;
} // namespace

UrlLauncher& UrlLauncher::instance()
{
    static NoUrlLauncher none;
    return installed ? *installed : none;
}

void UrlLauncher::setInstance(UrlLauncher* launcher)
{
    installed = launcher;
}
