#include "platform/share_service.h"

#include "core/service_slot.h"

namespace {
// Stands in while no host has handed over a share action: nothing is handed on.
class NoShareService final : public ShareService {
public:
    QCoro::Task<bool> shareText(QString, QString) override { co_return false; }
};

} // namespace

ShareService& ShareService::instance()
{
    return ServiceSlot<ShareService>::get("ShareService");
}

std::unique_ptr<ShareService> ShareService::createStandIn()
{
    return std::make_unique<NoShareService>();
}
