#pragma once

#include "platform/tray_backend.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QStringList>

#include <functional>

// The program's icon in the notification area: its image and tooltip follow the connected
// state, and its menu ("show", "connect" or "disconnect", "quit") runs the handlers its users set.
class TrayService final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void()>;

    explicit TrayService(TrayBackend& backend);
    ~TrayService() override;
    Q_DISABLE_COPY_MOVE(TrayService)

    // The process-wide service over TrayBackend::instance(), created on first use.
    static TrayService& instance();

    // Stores all four handlers (one not given becomes none, replacing an earlier one); the first
    // call starts listening to the tray, which throws where the desktop has no tray. Then the
    // icon, tooltip and menu are set. With an `owner`, the connect and disconnect handlers are
    // dropped when it is destroyed. The connection item is disabled while its handler is none.
    QCoro::Task<> init(Handler onShow, Handler onConnect = {}, Handler onDisconnect = {}, Handler onQuit = {},
        const QObject* owner = nullptr);
    QCoro::Task<> updateConnectionStatus(bool connected);
    // Runs the handler of the item's key, when set.
    void onTrayMenuItemClick(const TrayMenuItem& item);
    // Takes the icon out of the notification area (quitting).
    QCoro::Task<> removeIcon();

    bool connected() const { return connected_; }
    bool initialized() const { return initialized_; }
    const QList<TrayMenuItem>& menu() const { return menu_; }
    // The icon files tried, in order: the state icon, then the application icon as .ico and .png,
    // each only from the data folder's icons.
    QStringList iconCandidates() const;
    // "曜禾云加速 - 已连接" / "未连接", in the interface language.
    QString toolTipText() const;

private:
    QCoro::Task<> updateTrayIcon();
    QCoro::Task<> updateTrayMenu();
    QCoro::Task<> debugListFiles(QString folder, QString prefix = {}, int depth = 0);
    void onIconMouseDown(Qt::MouseButton button);
    void onMenuItemClicked(int id);
    void dropConnectionHandlers();

    TrayBackend& backend_;
    Handler onConnect_;
    Handler onDisconnect_;
    Handler onShow_;
    Handler onQuit_;
    bool connected_ = false;
    bool initialized_ = false;
    bool listening_ = false;
    QList<TrayMenuItem> menu_;
    int nextItemId_ = 1;
    QMetaObject::Connection ownerGone_;
};
