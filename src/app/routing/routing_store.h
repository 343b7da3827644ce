#pragma once

#include "routing/routing_settings.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

class Preferences;

// The one holder of the user's routing settings. It loads them once, keeps the current value,
// writes every change to the preferences and announces it on `changes`. Every change to an entry or
// to a list switch is stamped with this device's id and the server-corrected clock, and removed
// entries stay as tombstones, so that the routing-list sync can merge the lists of several devices.
//
// Every changing operation replaces settings() before it returns; its task completes after the
// preference write, and fails (with nothing announced) when the write fails.
class RoutingStore final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* settingsKey = "routing.v1.settings";
    static constexpr const char* deviceIdKey = "routing.v1.deviceId";
    static constexpr const char* legacyModeKey = "routing_mode";
    // Where an unreadable stored text is kept before the store writes over it.
    static constexpr const char* unreadableKey = "routing.v1.settings.unreadable";
    // Live entries of both lists together beyond which no new key is added.
    static constexpr int maxLiveEntries = 2000;

    // `preferences` null means Preferences::instance() at each use.
    explicit RoutingStore(Preferences* preferences = nullptr, QObject* parent = nullptr);
    ~RoutingStore() override;
    Q_DISABLE_COPY_MOVE(RoutingStore)

    static RoutingStore& instance();

    // Runs once; later calls give settings() at once.
    QCoro::Task<RoutingSettings> load();
    bool isLoaded() const { return loaded_; }

    const RoutingSettings& settings() const { return settings_; }
    const QString& deviceId() const { return deviceId_; }

    // Called after every save (not after saveFromSync); the sync service sets it while started.
    void setSyncHook(std::function<void()> hook) { syncHook_ = std::move(hook); }
    bool hasSyncHook() const { return bool(syncHook_); }
    // Server clock minus local clock; set by the sync service.
    qint64 clockOffsetMs() const { return clockOffsetMs_; }
    void setClockOffsetMs(qint64 offset) { clockOffsetMs_ = offset; }

    // Local wall clock in ms plus the clock offset: the stamp of every entry and switch change.
    qint64 now() const;
    // 32 lower-case hexadecimal digits from the secure random source.
    static QString newId();

    QCoro::Task<> save(RoutingSettings settings);
    // The same without calling the sync hook.
    QCoro::Task<> saveFromSync(RoutingSettings settings);

    QCoro::Task<> setDirection(RoutingDirection direction);
    QCoro::Task<> setBlacklistInGlobal(bool value);
    QCoro::Task<> setPreset(QString presetId, bool value);
    // Stamps the list's switch time even when the value does not change.
    QCoro::Task<> setListEnabled(RuleAction action, bool value);

    struct AddResult {
        int added = 0; // new keys appended, and tombstones brought back
        int moved = 0; // live entries taken over from the other list
        int skipped = 0; // private targets refused for the proxy list
        int refused = 0; // new keys refused because the store already held maxLiveEntries live entries
    };
    QCoro::Task<AddResult> addEntries(QList<CustomEntry> items);

    QCoro::Task<> removeEntry(CustomEntry entry);
    QCoro::Task<> removeEntries(QList<CustomEntry> entries);
    QCoro::Task<> clear(RuleAction action);
    QCoro::Task<> toggleEntry(CustomEntry entry, bool enabled);

    enum class EditResult {
        edited,
        notFound, // no live entry with the old key
        conflict, // another live entry already has the edited key
        privateTarget, // a private target may not go to the proxy list
    };
    QCoro::Task<EditResult> editEntry(CustomEntry old, CustomEntry edited);

    // The live entries of one list as text that the paste parser reads back.
    QString exportText(RuleAction action) const;

signals:
    // One event per save or saveFromSync, carrying the new value.
    void changes(const RoutingSettings& settings);

private:
    Preferences& prefs() const;
    void loadNow();
    RoutingSettings withAdded(const QList<CustomEntry>& items, AddResult& result) const;
    EditResult withEdited(
        const CustomEntry& old, const CustomEntry& edited, std::optional<RoutingSettings>& next) const;
    void write(const RoutingSettings& settings);
    QCoro::Task<> commit(RoutingSettings settings, bool callHook);
    QList<CustomEntry> tombstone(const std::function<bool(const CustomEntry&)>& predicate) const;

    Preferences* preferences_;
    RoutingSettings settings_;
    bool loaded_ = false;
    QString deviceId_;
    std::function<void()> syncHook_;
    qint64 clockOffsetMs_ = 0;
};
