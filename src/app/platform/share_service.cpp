#include "platform/share_service.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {
ShareService* installed = nullptr;
} // namespace

ShareService& ShareService::instance()
{
    static ClipboardShareService clipboard;
    return installed ? *installed : clipboard;
}

void ShareService::setInstance(ShareService* service)
{
    installed = service;
}

QCoro::Task<bool> ClipboardShareService::shareText(QString text, QString)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || text.isEmpty())
        co_return false;
    clipboard->setText(text);
    co_return true;
}
