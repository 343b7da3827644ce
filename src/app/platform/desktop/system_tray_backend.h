#pragma once

#include "platform/tray_backend.h"

#include <QHash>
#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

// The tray through QSystemTrayIcon. Qt reports a left click as one activation; it is passed on
// as a press of the left button. A right click asks for the context menu.
class SystemTrayBackend final : public TrayBackend {
    Q_OBJECT
public:
    SystemTrayBackend();
    ~SystemTrayBackend() override;
    Q_DISABLE_COPY_MOVE(SystemTrayBackend)

    QCoro::Task<> listen() override;
    QCoro::Task<> setIcon(QString path) override;
    QCoro::Task<> setToolTip(QString text) override;
    QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) override;
    QCoro::Task<> popUpContextMenu() override;
    QCoro::Task<> destroy() override;

private:
    std::unique_ptr<QSystemTrayIcon> icon_;
    std::unique_ptr<QMenu> menu_;
    bool listening_ = false;
};
