#include "platform/desktop/system_tray_backend.h"

#include <QCursor>
#include <QIcon>
#include <QImageReader>
#include <QMenu>
#include <QSystemTrayIcon>

SystemTrayBackend::SystemTrayBackend()
    : icon_(std::make_unique<QSystemTrayIcon>())
    , menu_(std::make_unique<QMenu>())
{
}

SystemTrayBackend::~SystemTrayBackend() = default;

QCoro::Task<> SystemTrayBackend::listen()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        throw TrayUnavailableError(QStringLiteral("no system tray on this desktop"));
    if (listening_)
        co_return;
    listening_ = true;
    connect(icon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit iconMouseDown(Qt::LeftButton);
            emit iconMouseUp(Qt::LeftButton);
            break;
        case QSystemTrayIcon::Context:
            emit iconMouseDown(Qt::RightButton);
            emit iconMouseUp(Qt::RightButton);
            break;
        default:
            break;
        }
    });
    co_return;
}

QCoro::Task<> SystemTrayBackend::setIcon(QString path)
{
    QImageReader reader(path);
    if (!reader.canRead())
        throw PlainException(
            QStringLiteral("cannot read the icon ") + path + QStringLiteral(": ") + reader.errorString());
    icon_->setIcon(QIcon(path));
    if (!icon_->isVisible())
        icon_->show();
    co_return;
}

QCoro::Task<> SystemTrayBackend::setToolTip(QString text)
{
    icon_->setToolTip(text);
    co_return;
}

QCoro::Task<> SystemTrayBackend::setContextMenu(QList<TrayMenuItem> items)
{
    menu_->clear();
    for (const TrayMenuItem& item : items) {
        if (item.separator) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(item.label);
        action->setObjectName(item.key);
        action->setEnabled(item.enabled);
        const int id = item.id;
        connect(action, &QAction::triggered, this, [this, id] { emit menuItemClicked(id); });
    }
    co_return;
}

QCoro::Task<> SystemTrayBackend::popUpContextMenu()
{
    if (!menu_->isVisible())
        menu_->popup(QCursor::pos());
    co_return;
}

QCoro::Task<> SystemTrayBackend::destroy()
{
    menu_->hide();
    icon_->hide();
    co_return;
}

// Compiled here rather than with the rest of the library's moc output, so that the host executable
// can link this file alone.
#include "moc_system_tray_backend.cpp"
