#include "platform/share_service.h"

namespace {
// Stands in while no host has handed over a share action: nothing is handed on.
class NoShareService final : public ShareService {
public:
    QCoro::Task<bool> shareText(QString, QString) override { co_return false; }
};

ShareService* installed = nullptr;
} // namespace

ShareService& ShareService::instance()
{
    static NoShareService none;
    return installed ? *installed : none;
}

void ShareService::setInstance(ShareService* service)
{
    installed = service;
}
