#pragma once

#include "core/errors.h"

#include <QCoroTask>
#include <QList>
#include <QObject>

#include <memory>

// One entry of the tray's context menu; a separator has no id, key or label.
struct TrayMenuItem {
    int id = 0;
    QString key;
    QString label;
    bool separator = false;
    // A disabled item is shown greyed and cannot be clicked.
    bool enabled = true;
};

// The desktop has no notification area (or no tray host runs).
class TrayUnavailableError final : public Error {
public:
    explicit TrayUnavailableError(QString message)
        : Error(std::move(message))
    {
    }
    const char* typeName() const override { return "TrayUnavailableException"; }
};

// The program's icon in the notification area.
class TrayBackend : public QObject {
    Q_OBJECT
public:
    ~TrayBackend() override = default;

    // Starts delivering the icon's events; throws TrayUnavailableError where the desktop has no
    // tray, so the window is never hidden to a tray that does not exist.
    virtual QCoro::Task<> listen() = 0;
    // Shows the icon with this image; throws when the file cannot be read.
    virtual QCoro::Task<> setIcon(QString path) = 0;
    virtual QCoro::Task<> setToolTip(QString text) = 0;
    virtual QCoro::Task<> setContextMenu(QList<TrayMenuItem> items) = 0;
    virtual QCoro::Task<> popUpContextMenu() = 0;
    // Removes the icon from the notification area.
    virtual QCoro::Task<> destroy() = 0;

    // The process-wide tray, made by the composition root (main/app_root.h).
    static TrayBackend& instance();
    // Stands in while no host has handed one over (and in tests without one).
    static std::unique_ptr<TrayBackend> createStandIn();

signals:
    void iconMouseDown(Qt::MouseButton button);
    void iconMouseUp(Qt::MouseButton button);
    void menuItemClicked(int id);
};
