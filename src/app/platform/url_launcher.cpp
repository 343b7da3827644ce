#include "platform/url_launcher.h"

#include "core/service_slot.h"

namespace {
// Stands in while no host has handed over a launcher: nothing is opened.
class NoUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override { co_return false; }
};

} // namespace

UrlLauncher& UrlLauncher::instance()
{
    return ServiceSlot<UrlLauncher>::get("UrlLauncher");
}

std::unique_ptr<UrlLauncher> UrlLauncher::createStandIn()
{
    return std::make_unique<NoUrlLauncher>();
}
