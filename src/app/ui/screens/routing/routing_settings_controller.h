#pragma once

#include "routing/routing_settings.h"
#include "ui/screens/routing/routing_screen_services.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

// The state and actions of the proxy-settings page, without widgets: the page's copy of the routing
// settings, the rule-data update it started, and the changes that go through the rule store and end
// in a reconnect of the engine. Messages go to the notifier the page gives.
//
// The copy is replaced only when the store's load completes, after a change made here, and when
// the page calls reread() (the list editor it opened has closed): a sync that lands meanwhile
// shows at the next replacement.
class RoutingSettingsController final : public QObject {
    Q_OBJECT

public:
    explicit RoutingSettingsController(RoutingScreenServices services = {}, QObject* parent = nullptr);
    ~RoutingSettingsController() override;
    Q_DISABLE_COPY_MOVE(RoutingSettingsController)

    void setNotifier(routingscreens::Notify notify) { notify_ = std::move(notify); }
    const RoutingScreenServices& services() const { return services_; }

    // Loads the store (once per process) and then takes its settings.
    void start();

    const RoutingSettings& settings() const { return settings_; }
    bool updating() const { return updating_; }
    bool tunEnabled() const;

    // Live entries of the list in the copy, disabled ones included.
    int listCount(RuleAction action) const;
    bool listEnabled(RuleAction action) const;
    // "这些网站用本机网络直连 · 3 条", followed by " · 已停用" while the list is off.
    QString listSubtitle(RuleAction action) const;
    bool presetOn(const QString& presetId) const;
    // "版本 {v} · 检查于 {t}" of the rule data.
    QString rulesStatus() const;
    // "3月5日 09:07" in local time.
    static QString checkTimeText(const QDateTime& time);
    static QString attribution();

    // The page's controls. Each runs on its own (nothing waits for it) and logs its own failure.
    void chooseDirection(RoutingDirection direction);
    void setListEnabled(RuleAction action, bool value);
    void setPreset(const QString& presetId, bool value);
    void setBlacklistInGlobal(bool value);
    void setTunEnabled(bool value);
    void updateNow();
    // Takes the store's current settings (after the list editor closed).
    void reread();

    // The tasks behind the controls, for callers that wait.
    QCoro::Task<> apply(std::function<QCoro::Task<>(RoutingStore&)> change);
    QCoro::Task<> switchTun(bool value);
    QCoro::Task<> runUpdate();

signals:
    // The copy, the TUN flag or the update state changed: draw again.
    void changed();

private:
    RoutingScreenServices services_;
    routingscreens::Notify notify_;
    RoutingSettings settings_;
    bool updating_ = false;
};
