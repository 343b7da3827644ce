/*
 * Keeps the tray's icon, tooltip and menu in step with the connected state and the stored
 * handlers. init stores the handlers, starts listening once and draws everything; later status
 * changes redraw it through the same two update methods. Clicks come back from the backend as item
 * ids, are looked up in the last menu built, and end in the handler for the item's key. Icon and
 * tooltip failures are logged and do not stop the menu from being set.
 */
#include "main/tray_service.h"

#include "core/service_slot.h"

#include "core/async.h"
#include "core/call_result.h"
#include "core/log.h"
#include "l10n/tr.h"
#include "platform/folders.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace {
constexpr auto iconRepeatDelay = std::chrono::milliseconds(1000);

// Calling an empty std::function throws, so a handler that was not set is skipped here.
void run(const TrayService::Handler& handler)
{
    if (handler)
        handler();
}
} // namespace

TrayService::TrayService(TrayBackend& backend)
    : backend_(backend)
{
}

TrayService::~TrayService() = default;

TrayService& TrayService::instance()
{
    return ServiceSlot<TrayService>::get("TrayService");
}

QCoro::Task<> TrayService::init(
    Handler onShow, Handler onConnect, Handler onDisconnect, Handler onQuit, const QObject* owner)
{
    onShow_ = std::move(onShow);
    onConnect_ = std::move(onConnect);
    onDisconnect_ = std::move(onDisconnect);
    onQuit_ = std::move(onQuit);
    // The earlier owner may be destroyed later than this call; its connection goes first, or it
    // would drop the handlers just stored.
    QObject::disconnect(ownerGone_);
    if (owner)
        ownerGone_ = connect(owner, &QObject::destroyed, this, &TrayService::dropConnectionHandlers);
    // The backend's signals are connected on the first successful pass only; connecting them again
    // would run a handler twice for one click. listening_ is set after listen() has returned, so a
    // throw leaves it false and a later init tries again.
    const bool first = !listening_;
    if (first) {
        co_await backend_.listen();
        listening_ = true;
        connect(&backend_, &TrayBackend::iconMouseDown, this, &TrayService::onIconMouseDown);
        connect(&backend_, &TrayBackend::menuItemClicked, this, &TrayService::onMenuItemClicked);
    }
    co_await updateTrayIcon();
    co_await updateTrayMenu();
    if (first)
        initialized_ = true;
}

void TrayService::dropConnectionHandlers()
{
    // The shell that set them is gone: its items would do nothing, so they are shown disabled.
    QObject::disconnect(ownerGone_);
    // The show and quit handlers stay: they are not tied to the owner's lifetime.
    onConnect_ = {};
    onDisconnect_ = {};
    // This runs as a slot of the owner's destroyed signal and cannot await, so the menu is rebuilt
    // detached.
    async::fireAndForget(updateTrayMenu(), QStringLiteral("[Tray]"));
}

QCoro::Task<> TrayService::updateConnectionStatus(bool connected)
{
    // Set before both updates, because the icon choice, the tooltip and the connection item all
    // read it.
    connected_ = connected;
    co_await updateTrayIcon();
    co_await updateTrayMenu();
}

// Items are told apart by key, not by label, since labels change with the interface language. An
// unknown key does nothing.
void TrayService::onTrayMenuItemClick(const TrayMenuItem& item)
{
    if (item.key == u"show")
        run(onShow_);
    else if (item.key == u"connect")
        run(onConnect_);
    else if (item.key == u"disconnect")
        run(onDisconnect_);
    else if (item.key == u"quit")
        run(onQuit_);
}

QCoro::Task<> TrayService::removeIcon()
{
    co_await backend_.destroy();
}

void TrayService::onIconMouseDown(Qt::MouseButton button)
{
    if (button == Qt::LeftButton)
        run(onShow_);
    else if (button == Qt::RightButton)
        async::fireAndForget(backend_.popUpContextMenu(), QStringLiteral("[Tray]"));
}

void TrayService::onMenuItemClicked(int id)
{
    // Each rebuild gives its items new ids, so a late click on a replaced menu finds no match. For
    // example, the first menu has the ids 1, 2 and 3 and the next one 4, 5 and 6; a click with id
    // 2 is then ignored.
    for (const TrayMenuItem& item : menu_) {
        if (!item.separator && item.enabled && item.id == id) {
            // A copy: the handler may rebuild the menu.
            const TrayMenuItem clicked = item;
            onTrayMenuItemClick(clicked);
            return;
        }
    }
}

QStringList TrayService::iconCandidates() const
{
    const QString icons = QDir(Folders::assets()).filePath(QStringLiteral("icons"));
    QStringList out;
    const QString stateIcon
        = connected_ ? QStringLiteral("tray_connected.ico") : QStringLiteral("tray_disconnected.ico");
    for (const QString& name : {stateIcon, QStringLiteral("app_icon.ico"), QStringLiteral("app_icon.png")})
        out << QDir::toNativeSeparators(QDir(icons).filePath(name));
    return out;
}

QString TrayService::toolTipText() const
{
    const QString state = connected_ ? l10n::tr(u"已连接") : l10n::tr(u"未连接");
    return l10n::trf(u"曜禾云加速 - {s}", {{QStringLiteral("s"), state}});
}

QCoro::Task<> TrayService::updateTrayMenu()
{
    auto item = [this](const QString& key, const QString& label, bool enabled = true) {
        return TrayMenuItem {nextItemId_++, key, label, false, enabled};
    };
    QList<TrayMenuItem> menu;
    menu << item(QStringLiteral("show"), l10n::tr(u"显示主窗口"));
    // Separators carry the id 0, while item ids count up from 1; the click lookup also skips them
    // by their flag.
    menu << TrayMenuItem {0, {}, {}, true};
    // Before a shell sets its handlers, and after it went, there is nothing to connect with.
    if (connected_)
        menu << item(QStringLiteral("disconnect"), l10n::tr(u"断开连接"), bool(onDisconnect_));
    else
        menu << item(QStringLiteral("connect"), l10n::tr(u"快速连接"), bool(onConnect_));
    menu << TrayMenuItem {0, {}, {}, true};
    menu << item(QStringLiteral("quit"), l10n::tr(u"退出"));
    // Stored before the await, so that a click arriving while the backend takes the menu is
    // checked against the new ids.
    menu_ = menu;
    co_await backend_.setContextMenu(menu);
}

QCoro::Task<> TrayService::updateTrayIcon()
{
    const QStringList candidates = iconCandidates();
    co_await debugListFiles(Folders::program());

    QString path;
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile()) {
            path = candidate;
            applog::line(u"[Tray]", QStringLiteral("Found icon at: ") + path);
            break;
        }
    }
    // With no file found, the state icon's path is still passed on, so the backend reports the
    // failure and the log names the path. first() needs a non-empty list, which iconCandidates
    // gives with its three entries.
    if (path.isEmpty()) {
        applog::line(u"[Tray]", QStringLiteral("CRITICAL: No icon file found in any candidate path!"));
        applog::line(u"[Tray]", QStringLiteral("Candidates were: ") + candidates.join(QStringLiteral(", ")));
        path = candidates.first();
    }

    applog::line(u"[Tray]", QStringLiteral("Setting icon: ") + path);
    // A failure becomes a result instead of an exception, so the tooltip below is still set; the
    // repeat is scheduled only after a success.
    const CallResult<void> iconSet
        = co_await settleAs(QStringLiteral("[Tray]"), QStringLiteral("Set icon error: "), backend_.setIcon(path));
    if (iconSet) {
        // Some notification areas drop an icon set right after start-up; set it once more.
        QPointer<TrayService> self(this);
        QTimer::singleShot(iconRepeatDelay, this, [self, path] {
            if (!self)
                return;
            async::fireAndForget(self->backend_.setIcon(path), QStringLiteral("[Tray] Set icon error:"));
        });
    }

    // (Built outside the co_await: GCC 12 cannot keep a string literal array in the frame.)
    const QString tooltip = toolTipText();
    const CallResult<void> tipSet = co_await capture(backend_.setToolTip(tooltip));
    if (!tipSet)
        applog::line(u"[Tray]", QStringLiteral("setToolTip not supported on this platform"));
}

// Logs the .ico and .png files below a folder, to show why an icon was not found. It enters only
// folders named data, assets or icons and stops at depth 5, so levels 0 to 4 are listed. The
// strings are taken by value, because a coroutine's reference parameters could outlive the
// caller's temporaries.
QCoro::Task<> TrayService::debugListFiles(QString folder, QString prefix, int depth)
{
    if (depth >= 5 || !QFileInfo(folder).isDir())
        co_return;
    try {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& entry : entries) {
            if (entry.isDir()) {
                applog::line(u"[TypesDebug]", prefix + QStringLiteral("D: ") + entry.fileName());
                const QString name = entry.fileName();
                if (name == u"data" || name == u"assets" || name == u"icons")
                    co_await debugListFiles(entry.filePath(), prefix + QStringLiteral("  "), depth + 1);
            } else {
                const QString suffix = entry.suffix().toLower();
                if (suffix == u"ico" || suffix == u"png")
                    applog::line(u"[TypesDebug]",
                        prefix + QStringLiteral("F: ") + entry.fileName() + QStringLiteral(" (")
                            + QDir::toNativeSeparators(entry.filePath()) + u')');
            }
        }
    } catch (...) {
        // Each level catches its own errors, so a folder that cannot be listed does not end the
        // listing of its parent.
        applog::line(u"[TypesDebug]",
            QStringLiteral("Error listing ") + folder + QStringLiteral(": ")
                + failureLogText(std::current_exception()));
    }
}
