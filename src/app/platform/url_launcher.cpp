#include "platform/url_launcher.h"

#include "core/errors.h"
#include "core/log.h"
#include "core/service_slot.h"

namespace {
// Stands in while no host has handed over a launcher: nothing is opened.
class NoUrlLauncher final : public UrlLauncher {
public:
    QCoro::Task<bool> canLaunch(QUrl) override { co_return false; }
    QCoro::Task<bool> launch(QUrl) override { co_return false; }
};

} // namespace

QCoro::Task<bool> UrlLauncher::open(QUrl url)
{
    // The scheme alone: the address may carry the person's details in its query.
    const QString scheme = url.scheme().left(24);
    try {
        const bool known = co_await canLaunch(url);
        if (!known) {
            applog::line(u"[UrlLauncher]", QStringLiteral("No program for a link of scheme ") + scheme);
            co_return false;
        }
        const bool opened = co_await launch(url);
        if (!opened)
            applog::line(u"[UrlLauncher]", QStringLiteral("The system did not open a link of scheme ") + scheme);
        co_return opened;
    } catch (...) {
        applog::line(u"[UrlLauncher]",
            QStringLiteral("Opening a link of scheme ") + scheme + QStringLiteral(" failed: ")
                + failureTypeName(std::current_exception()));
    }
    co_return false;
}

UrlLauncher& UrlLauncher::instance()
{
    return ServiceSlot<UrlLauncher>::get("UrlLauncher");
}

std::unique_ptr<UrlLauncher> UrlLauncher::createStandIn()
{
    return std::make_unique<NoUrlLauncher>();
}
