#pragma once

#include "core/json.h"
#include "routing/custom_entry.h"
#include "routing/list_switch_state.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

class Preferences;
class RoutingStore;

// The last server state this device has taken in. What the local lists hold beyond it is pending.
struct SyncSnapshot {
    QList<CustomEntry> records;
    // "blacklist" and "whitelist", only those that are known.
    QMap<QString, ListSwitchState> switches;

    // {"records": [wire records], "switches": {name: switch}}
    QString encode() const;
    // Anything unreadable gives the empty snapshot; invalid records are dropped.
    static SyncSnapshot decode(const std::optional<QString>& text);
};

// Local changes the snapshot does not hold yet, as the POST carries them.
struct SyncPending {
    QList<CustomEntry> records;
    // Switch name to its wire form; only the switches that changed.
    Json switches = Json::object();

    bool isEmpty() const { return records.isEmpty() && switches.empty(); }
};

// One answer of the routing-list endpoint, checked before anything of it is applied.
struct SyncAnswer {
    std::optional<QString> account;
    qint64 revision = 0;
    std::optional<qint64> serverTime;
    bool full = false;
    // The records that are valid list entries, in order.
    QList<CustomEntry> records;
    // Records left out: unreadable, or values the list parser would not produce, or private targets
    // on the proxy list.
    int dropped = 0;
    // The "switches" object, when the answer has one.
    std::optional<Json> switches;

    // The body's "data" when that is an object, else the body when it is one, else an empty object.
    static Json answerObject(const QByteArray& body);
    // Throws FormatError without a numeric "revision" and TypeError for a member of the wrong type.
    static SyncAnswer read(const Json& object);
};

// This device's side of the routing-list sync: the stored sync state in the preferences, the
// pending changes, the merge of an answer into the rule store and the switch between accounts.
// Every preference write that fails throws, which ends the sync run.
class RoutingSyncState final {
public:
    static constexpr const char* revisionKey = "routing.v1.sync.revision";
    static constexpr const char* clockOffsetKey = "routing.v1.sync.clockOffsetMs";
    static constexpr const char* snapshotKey = "routing.v1.sync.snapshot";

    // `routingChanged` asks the engine to rebuild a running connection; it must not wait.
    RoutingSyncState(Preferences& preferences, RoutingStore& store, std::function<void()> routingChanged);

    qint64 storedRevision() const;
    void storeRevision(qint64 revision);
    qint64 storedClockOffset() const;
    std::optional<QString> storedAccount() const;
    void storeAccount(const QString& account);

    SyncSnapshot loadSnapshot() const;
    void saveSnapshot(const SyncSnapshot& snapshot);

    SyncPending pendingChanges() const;
    // The POST body: {"baseRevision", "deviceId", "records", "switches" (only when one is pending)}.
    QByteArray pushBody(const SyncPending& pending, qint64 baseRevision) const;

    // Takes in the clock offset, merges the records and switches into the rule store (saving and
    // asking for a reconnect only when the settings changed), then updates the snapshot.
    QCoro::Task<> applyServer(SyncAnswer answer);
    // Whether an answer applied here held records refused because the lists were full: the
    // revision must then stay where the run fetched from, so that they come again.
    bool refusedAtCap() const { return refusedAtCap_; }

    // Stashes the lists of `leaving` (with `runRevision`) and brings back those of `arriving`;
    // gives the revision to fetch the arriving account's lists from.
    QCoro::Task<qint64> switchAccount(QString leaving, QString arriving, qint64 runRevision);

private:
    void write(bool ok) const;

    Preferences& prefs_;
    RoutingStore& store_;
    std::function<void()> routingChanged_;
    bool refusedAtCap_ = false;
};
