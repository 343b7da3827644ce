/*
 * Keeps the page's copy of the routing settings and carries out its actions as coroutines. The
 * plain setters start a task and return at once; changes to the settings go through apply(), which
 * saves, refreshes the copy and then reconnects the engine. Tasks take the services and notifier
 * they need into locals before they first wait, and check a QPointer before touching the
 * controller afterwards, since the page may close meanwhile. The changed() signal tells the page
 * to read the getters again.
 */
#include "ui/screens/routing/routing_settings_controller.h"

#include "core/async.h"
#include "core/call_result.h"
#include "engine/v2ray_service.h"
#include "l10n/tr.h"
#include "panel/error_text.h"
#include "routing/geo_data_manager.h"
#include "routing/routing_preset.h"
#include "routing/routing_store.h"
#include "ui/support/connect_failure_text.h"

#include <QCoroSignal>
#include <QPointer>

using routingscreens::logTag;

// The settings are read through services_, which therefore has to be declared before settings_ in
// the class. Until start() has loaded the store, the page shows what the store holds now.
RoutingSettingsController::RoutingSettingsController(RoutingScreenServices services, QObject* parent)
    : QObject(parent)
    , services_(services.resolved())
    , settings_(services_.store->settings())
{
}

RoutingSettingsController::~RoutingSettingsController() = default;

void RoutingSettingsController::start()
{
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would be gone with the lambda object when start() returns.
    auto run = [](QPointer<RoutingSettingsController> self, RoutingStore* store) -> QCoro::Task<> {
        RoutingSettings loaded = co_await store->load();
        if (!self)
            co_return;
        self->settings_ = loaded;
        emit self->changed();
    };
    async::fireAndForget(run(this, services_.store), QString::fromUtf16(logTag));
}

bool RoutingSettingsController::tunEnabled() const
{
    // Asked of the engine each time, not kept in the copy, so after a switch it is enough to emit
    // changed().
    return services_.engine->tunEnabled();
}

int RoutingSettingsController::listCount(RuleAction action) const
{
    int n = 0;
    for (const CustomEntry& e : settings_.liveEntries())
        if (e.action() == action)
            ++n;
    return n;
}

bool RoutingSettingsController::listEnabled(RuleAction action) const
{
    // Direct entries form the blacklist; any other action is answered by the whitelist.
    return action == RuleAction::direct ? settings_.blacklistEnabled() : settings_.whitelistEnabled();
}

QString RoutingSettingsController::listSubtitle(RuleAction action) const
{
    const QString n = l10n::valueText(listCount(action));
    const QString count = action == RuleAction::direct ? l10n::trf(u"这些网站用本机网络直连 · {n} 条", {{"n", n}})
                                                       : l10n::trf(u"这些网站一定走代理节点 · {n} 条", {{"n", n}});
    if (listEnabled(action))
        return count;
    return l10n::trf(u"{s} · 已停用", {{"s", count}});
}

bool RoutingSettingsController::presetOn(const QString& presetId) const
{
    const RoutingPreset* preset = RoutingPreset::find(presetId);
    // An id that find() does not know counts as off.
    return preset && settings_.presetOn(*preset);
}

QString RoutingSettingsController::checkTimeText(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    return l10n::trf(u"{m}月{d}日 {hm}",
        {{"m", QString::number(local.date().month())}, {"d", QString::number(local.date().day())},
            {"hm", local.toString(QStringLiteral("HH:mm"))}});
}

QString RoutingSettingsController::rulesStatus() const
{
    const GeoDataManager& geo = *services_.geoData;
    const std::optional<QDateTime> last = geo.lastCheck();
    QString checked = last ? checkTimeText(*last) : l10n::tr(u"未检查");
    // Added to the check time, not put in its place, so a failed update still shows when the last
    // check was.
    if (geo.lastError())
        checked += l10n::tr(u" · 上次更新失败，使用本地规则");
    return l10n::trf(u"版本 {v} · 检查于 {t}", {{"v", geo.version()}, {"t", checked}});
}

QString RoutingSettingsController::attribution()
{
    return l10n::tr(
        u"分流规则数据来源：Loyalsoldier/v2ray-rules-dat（GPL-3.0）、Loyalsoldier/geoip（CC BY-SA 4.0。This product "
        u"includes GeoLite2 data created by MaxMind, available from "
        u"https://www.maxmind.com.）、MetaCubeX/meta-rules-dat（GPL-3.0）、v2fly/domain-list-community（MIT）、"
        u"gfwlist/gfwlist（LGPL-2.1）、felixonmars/dnsmasq-china-list（WTFPL）、17mon/china_ip_list（MIT）。");
}

void RoutingSettingsController::chooseDirection(RoutingDirection direction)
{
    // The card of the mode in force has no action.
    if (direction == settings_.direction())
        return;
    async::fireAndForget(
        apply([direction](RoutingStore& s) { return s.setDirection(direction); }), QString::fromUtf16(logTag));
}

void RoutingSettingsController::setListEnabled(RuleAction action, bool value)
{
    async::fireAndForget(apply([action, value](RoutingStore& s) { return s.setListEnabled(action, value); }),
        QString::fromUtf16(logTag));
}

void RoutingSettingsController::setPreset(const QString& presetId, bool value)
{
    // The lambda holds its own copy of the id, because the task can still be running after the
    // caller's string has gone.
    async::fireAndForget(
        apply([presetId, value](RoutingStore& s) { return s.setPreset(presetId, value); }), QString::fromUtf16(logTag));
}

void RoutingSettingsController::setBlacklistInGlobal(bool value)
{
    async::fireAndForget(
        apply([value](RoutingStore& s) { return s.setBlacklistInGlobal(value); }), QString::fromUtf16(logTag));
}

void RoutingSettingsController::setTunEnabled(bool value)
{
    async::fireAndForget(switchTun(value), QString::fromUtf16(logTag));
}

void RoutingSettingsController::updateNow()
{
    // A second tap during an update does nothing. QCoro tasks start at once, so runUpdate() has
    // set the flag before its first wait; the guard is only here, not in runUpdate() itself.
    if (updating_)
        return;
    async::fireAndForget(runUpdate(), QString::fromUtf16(logTag));
}

void RoutingSettingsController::reread()
{
    // Only refreshes the copy; nothing is saved and no reconnect is started.
    settings_ = services_.store->settings();
    emit changed();
}

QCoro::Task<> RoutingSettingsController::apply(std::function<QCoro::Task<>(RoutingStore&)> change)
{
    QPointer<RoutingSettingsController> self(this);
    const RoutingScreenServices services = services_;
    const routingscreens::Notify notify = notify_;
    // Taken before the change, because reconnect() compares it with the state afterwards to notice
    // a lost connection.
    const bool wasConnected = services.engine->connected();
    // A failed save is not reported on the page (and asks for no reconnect); it goes to the log.
    co_await change(*services.store);
    if (self) {
        // Read back from the store, so the page shows what was saved rather than what was asked
        // for.
        self->settings_ = services.store->settings();
        emit self->changed();
    }
    // Also when the page has gone: the change is saved and the connection should follow it.
    co_await routingscreens::reconnect(services.engine, wasConnected, notify);
}

QCoro::Task<> RoutingSettingsController::switchTun(bool value)
{
    QPointer<RoutingSettingsController> self(this);
    V2rayService* engine = services_.engine;
    const routingscreens::Notify notify = notify_;
    const CallResult<ConnectOutcome> outcome
        = co_await settle(QString::fromUtf16(logTag), engine->setTunEnabled(value));
    // The switch shows the mode in force, which is the one before when the new one failed.
    if (self)
        emit self->changed();
    // The call itself failed, so there is no ConnectOutcome to read. An outcome that did arrive
    // but is not ok is handled further down.
    if (const std::optional<CallFailure> failed = outcome.failed()) {
        if (notify)
            notify(errorText(failed->error()));
        co_return;
    }
    if (outcome->ok() || !notify)
        co_return;
    QString reason = connectfailure::reason(*outcome);
    if (reason.isEmpty())
        reason = l10n::tr(u"连接失败");
    QString text;
    // After a failed switch the engine may be connected again in the earlier mode. Turning TUN on
    // and failing with a connection present reports the system proxy as restored; without one, the
    // text says the connection is closed.
    if (engine->connected())
        text = value
            ? l10n::trf(u"无法开启 TUN 模式：{reason}。已恢复系统代理模式的连接", {{QStringLiteral("reason"), reason}})
            : l10n::trf(u"无法关闭 TUN 模式：{reason}。已恢复 TUN 模式的连接", {{QStringLiteral("reason"), reason}});
    else
        text = value ? l10n::trf(u"无法开启 TUN 模式：{reason}。连接已断开", {{QStringLiteral("reason"), reason}})
                     : l10n::trf(u"无法关闭 TUN 模式：{reason}。连接已断开", {{QStringLiteral("reason"), reason}});
    notify(text);
}

QCoro::Task<> RoutingSettingsController::runUpdate()
{
    QPointer<RoutingSettingsController> self(this);
    const RoutingScreenServices services = services_;
    const routingscreens::Notify notify = notify_;
    GeoDataManager* geo = services.geoData;
    // Set and announced before the first wait, so the page can show progress straight away.
    updating_ = true;
    emit changed();
    bool replaced = false;
    if (geo->isRefreshing()) {
        // Another update (the hourly one) is running: wait for its outcome, keep the progress shown.
        replaced = co_await qCoro(geo, &GeoDataManager::refreshed);
    } else {
        replaced = co_await geo->refresh(true);
    }
    // Unlike apply(), this stops when the page has gone, with no message and no reconnect.
    if (!self)
        co_return;
    self->updating_ = false;
    emit self->changed();
    QString text;
    // An error is tested first, so it decides the message whatever the value of replaced.
    if (geo->lastError())
        text = l10n::tr(u"更新失败，继续使用本地规则");
    else if (replaced)
        text = l10n::tr(u"规则已更新，下次连接生效");
    else
        text = l10n::tr(u"规则已是最新");
    if (notify)
        notify(text);
    // Unchanged rule data leaves the connection alone. The connected state is read here, just
    // before the reconnect, so a connection lost during the download is not blamed on it.
    if (replaced)
        co_await routingscreens::reconnect(services.engine, services.engine->connected(), notify);
}
