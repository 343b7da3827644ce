#include "platform/desktop/clipboard_share_service.h"

#include <QClipboard>
#include <QGuiApplication>

QCoro::Task<bool> ClipboardShareService::shareText(QString text, QString)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard || text.isEmpty())
        co_return false;
    clipboard->setText(text);
    co_return true;
}
