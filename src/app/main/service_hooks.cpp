#include "main/service_hooks.h"

#include "engine/unified_vpn_service.h"
#include "engine/v2ray_service.h"
#include "l10n/tr.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace hooks {

void obtainConnectionFacade()
{
    (void)UnifiedVpnService::instance();
}

QCoro::Task<bool> disconnectConnection()
{
    auto run = UnifiedVpnService::instance().disconnect();
    co_return co_await std::move(run);
}

QCoro::Task<> loadTunState()
{
    auto load = V2rayService::instance().loadTunState();
    co_await std::move(load);
}

QWidget* createRootPage()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("root-placeholder"));
    auto* layout = new QVBoxLayout(root);
    auto* title = new QLabel(l10n::tr(u"曜禾云加速"), root);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    return root;
}

} // namespace hooks
