#include "platform/tray_backend.h"

#include "core/service_slot.h"

namespace {
// Stands in while no host has handed over a tray.
class NoTrayBackend final : public TrayBackend {
public:
    QCoro::Task<> listen() override
    {
        throw TrayUnavailableError(QStringLiteral("no tray was handed over"));
        co_return;
    }
    QCoro::Task<> setIcon(QString) override { co_return; }
    QCoro::Task<> setToolTip(QString) override { co_return; }
    QCoro::Task<> setContextMenu(QList<TrayMenuItem>) override { co_return; }
    QCoro::Task<> popUpContextMenu() override { co_return; }
    QCoro::Task<> destroy() override { co_return; }
};

} // namespace

TrayBackend& TrayBackend::instance()
{
    return ServiceSlot<TrayBackend>::get("TrayBackend");
}

std::unique_ptr<TrayBackend> TrayBackend::createStandIn()
{
    return std::make_unique<NoTrayBackend>();
}

// Compiled here rather than with the rest of the library's moc output, so that the host executable
// can link this file alone.
#include "moc_tray_backend.cpp"
