#include "support/fake_tray_backend.h"

namespace tst {

QCoro::Task<> FakeTrayBackend::listen()
{
    record(QStringLiteral("listen"));
    ++listenCalls_;
    if (unavailable_)
        throw TrayUnavailableError(QStringLiteral("no system tray on this desktop"));
    co_return;
}

QCoro::Task<> FakeTrayBackend::setIcon(QString path)
{
    record(QStringLiteral("setIcon"));
    if (failSetIcon_)
        throw PlainException(QStringLiteral("icon refused"));
    icons_ << path;
    co_return;
}

QCoro::Task<> FakeTrayBackend::setToolTip(QString text)
{
    record(QStringLiteral("setToolTip"));
    if (failSetToolTip_)
        throw PlainException(QStringLiteral("no tooltips"));
    toolTip_ = text;
    co_return;
}

QCoro::Task<> FakeTrayBackend::setContextMenu(QList<TrayMenuItem> items)
{
    record(QStringLiteral("setContextMenu"));
    menu_ = items;
    co_return;
}

QCoro::Task<> FakeTrayBackend::popUpContextMenu()
{
    record(QStringLiteral("popUpContextMenu"));
    ++popUps_;
    co_return;
}

QCoro::Task<> FakeTrayBackend::destroy()
{
    record(QStringLiteral("destroy"));
    removed_ = true;
    co_return;
}

void FakeTrayBackend::press(Qt::MouseButton button)
{
    emit iconMouseDown(button);
    emit iconMouseUp(button);
}

bool FakeTrayBackend::click(const QString& key)
{
    for (const TrayMenuItem& item : menu_) {
        if (!item.separator && item.key == key) {
            // A greyed item takes no click.
            if (!item.enabled)
                return false;
            emit menuItemClicked(item.id);
            return true;
        }
    }
    return false;
}

} // namespace tst
