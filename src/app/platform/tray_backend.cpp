#include "platform/tray_backend.h"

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

TrayBackend* installed = nullptr;
} // namespace

TrayBackend& TrayBackend::instance()
{
    static NoTrayBackend none;
    return installed ? *installed : none;
}

void TrayBackend::setInstance(TrayBackend* backend)
{
    installed = backend;
}

// Compiled here rather than with the rest of the library's moc output, so that the host executable
// can link this file alone.
#include "moc_tray_backend.cpp"
