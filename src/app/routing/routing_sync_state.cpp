/*
 * Keeps the local routing lists in step with the server's copy and works out what has to be sent.
 * A snapshot of the server state already taken in lies in the preferences; local entries and
 * switches that differ from it are pending and become the push body. An answer is unwrapped and
 * checked first, then merged into the rule store and last into the snapshot. Switching accounts
 * swaps lists, snapshot and revision together through one stash per account. Failed preference
 * writes throw, and applying an answer leaves storing its revision to the caller.
 */
#include "routing/routing_sync_state.h"

#include "core/clock.h"
#include "core/errors.h"
#include "core/log.h"
#include "platform/preferences.h"
#include "routing/custom_list_parser.h"
#include "routing/routing_account.h"
#include "routing/routing_store.h"
#include "routing/routing_sync_merge.h"
#include "routing/stored_json.h"

#include <QHash>
#include <QMultiHash>
#include <QSet>

namespace {
const QString tag = QStringLiteral("[RoutingSync]");

const std::array<const char*, 2> switchNames {ListSwitchState::blacklistName, ListSwitchState::whitelistName};

// The same rules as for typed and pasted entries: only what the list parser itself produces, and no
// private target on the proxy list.
bool acceptable(const CustomEntry& e)
{
    if (!CustomListParser::isCanonical(e))
        return false;
    return !(e.action() == RuleAction::proxy && CustomListParser::isPrivateTarget(e));
}

// Null counts as absent for the optional members of an answer.
const Json* present(const Json& object, std::string_view key)
{
    const Json* v = json::member(object, key);
    return v && !v->is_null() ? v : nullptr;
}

// Same content as far as the sync cares; the device that made it does not count.
bool sameVersion(const CustomEntry& a, const CustomEntry& b)
{
    // The timestamp counts as content: two entries equal in everything but updatedAt are different
    // versions. So does the id, which makes a local entry without an id differ from a server
    // record that has one.
    return a.id() == b.id() && a.key() == b.key() && a.action() == b.action() && a.enabled() == b.enabled()
        && a.note() == b.note() && a.updatedAt() == b.updatedAt() && a.deleted() == b.deleted();
}

// Keeps the live entries within the store's cap: what was live here already always stays (an edit
// from another device included), new entries from the panel are taken in order while there is
// room. A refused entry keeps its local version (a tombstone) when there is one, and goes to
// `refused`.
QList<CustomEntry> withinCap(
    const QList<CustomEntry>& merged, const QList<CustomEntry>& current, QList<CustomEntry>& refused)
{
    refused.clear();
    const auto live = [](const QList<CustomEntry>& l) {
        return std::count_if(l.cbegin(), l.cend(), [](const CustomEntry& e) { return !e.deleted(); });
    };
    if (live(merged) <= RoutingStore::maxLiveEntries)
        return merged;

    QHash<QString, qsizetype> byKey;
    QHash<QString, qsizetype> byId;
    for (qsizetype i = 0; i < current.size(); ++i) {
        byKey.insert(current[i].key(), i);
        if (!current[i].id().isEmpty())
            byId.insert(current[i].id(), i);
    }
    const auto localOf = [&](const CustomEntry& e) -> const CustomEntry* {
        // The key is tried first, then the id, so an entry that comes back under a changed key but
        // the same id is still matched to its local version.
        if (const auto it = byKey.constFind(e.key()); it != byKey.constEnd())
            return &current[*it];
        if (!e.id().isEmpty())
            if (const auto it = byId.constFind(e.id()); it != byId.constEnd())
                return &current[*it];
        return nullptr;
    };
    const auto wasLive = [&](const CustomEntry& e) {
        const CustomEntry* local = localOf(e);
        return local && !local->deleted();
    };
    // Entries that were live here take their room first, wherever they stand in the merged list.
    // With a cap of 100 and 98 of them, room is 2: the first two new live entries go in and the
    // third is refused. If those entries alone exceed the cap, room drops below zero and no new
    // entry is taken.
    qsizetype room = RoutingStore::maxLiveEntries;
    for (const CustomEntry& e : merged)
        if (!e.deleted() && wasLive(e))
            --room;

    QList<CustomEntry> out;
    out.reserve(merged.size());
    for (const CustomEntry& e : merged) {
        if (e.deleted() || wasLive(e)) {
            out << e;
        } else if (room > 0) {
            --room;
            out << e;
        } else {
            refused << e;
            // wasLive was false, so a local version found here can only be a tombstone. Leaving it
            // out would drop the deletion from the lists when they are saved.
            if (const CustomEntry* local = localOf(e))
                out << *local;
        }
    }
    return out;
}

// Whether a record of the panel is one of the entries refused at the cap (by key or id).
class RefusedSet {
public:
    explicit RefusedSet(const QList<CustomEntry>& refused)
    {
        for (const CustomEntry& e : refused) {
            keys_.insert(e.key());
            if (!e.id().isEmpty())
                ids_.insert(e.id());
        }
    }
    bool isEmpty() const { return keys_.isEmpty(); }
    bool contains(const CustomEntry& e) const
    {
        // The id is needed as well, since the snapshot may hold an earlier version of the same
        // entry under another key.
        return keys_.contains(e.key()) || (!e.id().isEmpty() && ids_.contains(e.id()));
    }

private:
    QSet<QString> keys_;
    QSet<QString> ids_;
};
} // namespace

// ---- SyncSnapshot ----

QString SyncSnapshot::encode() const
{
    Json recs = Json::array();
    for (const CustomEntry& e : records)
        recs.push_back(RoutingSyncMerge::recordToWire(e));
    Json sw = Json::object();
    for (const char* name : switchNames)
        if (const auto it = switches.constFind(QString::fromLatin1(name)); it != switches.constEnd())
            sw[name] = it->toJson();
    Json o = Json::object();
    o["records"] = std::move(recs);
    o["switches"] = std::move(sw);
    return json::dump(o);
}

SyncSnapshot SyncSnapshot::decode(const std::optional<QString>& text)
{
    if (!text)
        return {};
    const auto doc = json::parse(*text);
    if (!doc || !doc->is_object())
        return {};
    SyncSnapshot s;
    // A record that gives no entry is skipped, but an Error thrown while reading discards the
    // whole snapshot. Nothing then counts as seen, so pendingChanges reports every local entry
    // again.
    try {
        if (const Json* recs = json::member(*doc, "records"); recs && recs->is_array())
            for (const Json& r : *recs)
                if (auto e = RoutingSyncMerge::recordFromWire(r))
                    s.records << std::move(*e);
        if (const Json* sw = json::member(*doc, "switches"); sw && sw->is_object())
            for (const char* name : switchNames)
                if (const Json* v = json::member(*sw, name); v && v->is_object())
                    s.switches.insert(QString::fromLatin1(name), ListSwitchState::fromJson(*v));
    } catch (const Error&) {
        return {};
    }
    return s;
}

// ---- SyncAnswer ----

Json SyncAnswer::answerObject(const QByteArray& body)
{
    auto doc = json::parse(QByteArrayView(body));
    // An unreadable body becomes an empty object, which read() then rejects because it has no
    // revision.
    if (!doc)
        return Json::object();
    if (const Json* data = json::member(*doc, "data"); data && data->is_object())
        return *data;
    if (doc->is_object())
        return std::move(*doc);
    return Json::object();
}

SyncAnswer SyncAnswer::read(const Json& object)
{
    SyncAnswer a;
    const Json* revision = json::member(object, "revision");
    if (!revision || !revision->is_number())
        throw FormatError(QStringLiteral("routing lists: the answer has no revision"));
    a.revision = routing::stored::truncatedInt(*revision);

    if (const Json* account = present(object, "account")) {
        if (!account->is_string())
            throw TypeError(QStringLiteral("routing lists: \"account\" is no text"));
        a.account = json::fromStd(account->get_ref<const std::string&>());
    }
    if (const Json* t = present(object, "serverTime")) {
        if (!t->is_number())
            throw TypeError(QStringLiteral("routing lists: \"serverTime\" is no number"));
        a.serverTime = routing::stored::truncatedInt(*t);
    }
    const Json* full = json::member(object, "full");
    // Anything but a true boolean means an incremental answer, without an error. The flag decides
    // in applyServer whether the records replace the snapshot or are merged into it.
    a.full = full && full->is_boolean() && full->get<bool>();

    if (const Json* recs = present(object, "records")) {
        if (!recs->is_array())
            throw TypeError(QStringLiteral("routing lists: \"records\" is no list"));
        for (const Json& r : *recs) {
            auto e = RoutingSyncMerge::recordFromWire(r);
            // A record that yields no acceptable entry is counted and left out instead of failing
            // the answer; applyServer logs the count.
            if (e && acceptable(*e))
                a.records << std::move(*e);
            else
                ++a.dropped;
        }
    }
    if (const Json* sw = json::member(object, "switches"); sw && sw->is_object()) {
        // Read both now, so a wrong type fails the answer before any of it is applied.
        for (const char* name : switchNames)
            if (const Json* v = json::member(*sw, name))
                (void)ListSwitchState::fromJson(*v);
        a.switches = *sw;
    }
    return a;
}

// ---- RoutingSyncState ----

RoutingSyncState::RoutingSyncState(Preferences& preferences, RoutingStore& store, std::function<void()> routingChanged)
    : prefs_(preferences)
    , store_(store)
    , routingChanged_(std::move(routingChanged))
{
}

void RoutingSyncState::write(bool ok) const
{
    if (!ok)
        throw PlainException(QStringLiteral("routing sync state could not be saved"));
}

qint64 RoutingSyncState::storedRevision() const
{
    return prefs_.getInt(QString::fromLatin1(revisionKey)).value_or(0);
}

void RoutingSyncState::storeRevision(qint64 revision)
{
    write(prefs_.setInt(QString::fromLatin1(revisionKey), revision));
}

qint64 RoutingSyncState::storedClockOffset() const
{
    return prefs_.getInt(QString::fromLatin1(clockOffsetKey)).value_or(0);
}

std::optional<QString> RoutingSyncState::storedAccount() const
{
    return prefs_.getString(QString::fromLatin1(RoutingAccount::accountKey));
}

void RoutingSyncState::storeAccount(const QString& account)
{
    write(prefs_.setString(QString::fromLatin1(RoutingAccount::accountKey), account));
}

SyncSnapshot RoutingSyncState::loadSnapshot() const
{
    return SyncSnapshot::decode(prefs_.getString(QString::fromLatin1(snapshotKey)));
}

void RoutingSyncState::saveSnapshot(const SyncSnapshot& snapshot)
{
    write(prefs_.setString(QString::fromLatin1(snapshotKey), snapshot.encode()));
}

SyncPending RoutingSyncState::pendingChanges() const
{
    const SyncSnapshot snapshot = loadSnapshot();
    QMultiHash<QString, qsizetype> byId;
    QMultiHash<QString, qsizetype> byKey;
    for (qsizetype i = 0; i < snapshot.records.size(); ++i) {
        const CustomEntry& r = snapshot.records[i];
        if (!r.id().isEmpty())
            byId.insert(r.id(), i);
        byKey.insert(r.key(), i);
    }

    SyncPending pending;
    for (const CustomEntry& e : store_.settings().entries()) {
        bool known = false;
        if (!e.id().isEmpty())
            for (auto it = byId.constFind(e.id()); !known && it != byId.cend() && it.key() == e.id(); ++it)
                known = sameVersion(e, snapshot.records[*it]);
        const QString key = e.key();
        // sameVersion also compares the ids, so for an entry with an id this second lookup can
        // find nothing new. It serves entries without one, which byId does not cover. The test on
        // the iterator's key ends the walk after the last record of that key.
        for (auto it = byKey.constFind(key); !known && it != byKey.cend() && it.key() == key; ++it)
            known = sameVersion(e, snapshot.records[*it]);
        if (!known)
            pending.records << e;
    }

    const RoutingSettings& s = store_.settings();
    const auto check = [&](const char* name, bool enabled, qint64 at) {
        const auto it = snapshot.switches.constFind(QString::fromLatin1(name));
        // A known switch is pending when its time or value differs: snapshot time 500 against
        // local time 700 is a change. For an unknown one only a time above 0 counts, so a switch
        // with time 0 is not sent.
        const bool changed
            = it != snapshot.switches.constEnd() ? (it->updatedAt() != at || it->enabled() != enabled) : at > 0;
        if (changed)
            pending.switches[name] = ListSwitchState(enabled, at, store_.deviceId()).toJson();
    };
    check(ListSwitchState::blacklistName, s.blacklistEnabled(), s.blacklistSwitchUpdatedAt());
    check(ListSwitchState::whitelistName, s.whitelistEnabled(), s.whitelistSwitchUpdatedAt());
    return pending;
}

QByteArray RoutingSyncState::pushBody(const SyncPending& pending, qint64 baseRevision) const
{
    Json records = Json::array();
    for (const CustomEntry& e : pending.records)
        records.push_back(RoutingSyncMerge::recordToWire(e));
    Json body = Json::object();
    body["baseRevision"] = baseRevision;
    body["deviceId"] = json::toStd(store_.deviceId());
    body["records"] = std::move(records);
    if (!pending.switches.empty())
        body["switches"] = pending.switches;
    return json::dumpBytes(body);
}

// The answer is taken by value because the coroutine still reads it after the co_await, when a
// caller's object behind a reference might be gone.
QCoro::Task<> RoutingSyncState::applyServer(SyncAnswer answer)
{
    if (answer.serverTime && *answer.serverTime > 0) {
        // The offset is server time minus local time: 10000 against 9400 gives 600, which added to
        // the local clock gives server time. A server time of 0 or less leaves the old offset in
        // place.
        const qint64 offset = *answer.serverTime - Clock::msSinceEpoch();
        store_.setClockOffsetMs(offset);
        write(prefs_.setInt(QString::fromLatin1(clockOffsetKey), offset));
    }
    if (answer.dropped > 0)
        applog::line(
            tag, QStringLiteral("%1 records from the panel left out: no valid list entries").arg(answer.dropped));

    // This copy is both the base of the merge and the state compared against later. Nothing
    // suspends between here and the save; a co_await put in between would let other code change
    // the store while the merge goes on with old settings.
    const RoutingSettings current = store_.settings();
    QList<CustomEntry> refusedEntries;
    const QList<CustomEntry> entries = withinCap(
        RoutingSyncMerge::mergeRecords(current.entries(), answer.records), current.entries(), refusedEntries);
    if (!refusedEntries.isEmpty()) {
        // Nothing in this class resets the flag: once one answer had refused entries, it stays set
        // for the life of the object.
        refusedAtCap_ = true;
        applog::line(tag,
            QStringLiteral("%1 entries from the panel not taken in: the lists already hold %2")
                .arg(refusedEntries.size())
                .arg(RoutingStore::maxLiveEntries));
    }
    RoutingSettings next = current.copyWith({.entries = entries});

    if (answer.switches) {
        const auto server = [&](const char* name) {
            const Json* v = json::member(*answer.switches, name);
            return v ? ListSwitchState::fromJson(*v) : ListSwitchState();
        };
        const ListSwitchState black = RoutingSyncMerge::mergeSwitch(
            ListSwitchState(next.blacklistEnabled(), next.blacklistSwitchUpdatedAt(), QString()),
            server(ListSwitchState::blacklistName));
        const ListSwitchState white = RoutingSyncMerge::mergeSwitch(
            ListSwitchState(next.whitelistEnabled(), next.whitelistSwitchUpdatedAt(), QString()),
            server(ListSwitchState::whitelistName));
        next = next.copyWith({.blacklistEnabled = black.enabled(),
            .whitelistEnabled = white.enabled(),
            .blacklistSwitchUpdatedAt = black.updatedAt(),
            .whitelistSwitchUpdatedAt = white.updatedAt()});
    }

    // The encoded forms are compared before `next` is moved into the save. The callback runs after
    // the save has finished, so a rebuild finds the new lists in the store.
    if (next.encode() != current.encode()) {
        co_await store_.saveFromSync(std::move(next));
        if (routingChanged_)
            routingChanged_();
    }

    // Records refused at the cap are not taken in, so they do not count as seen: the snapshot keeps
    // what it held for them, and they stay to be fetched again once there is room.
    SyncSnapshot snapshot = loadSnapshot();
    const RefusedSet refused(refusedEntries);
    QList<CustomEntry> seen = answer.records;
    if (!refused.isEmpty()) {
        seen.removeIf([&](const CustomEntry& e) { return refused.contains(e); });
        // A full answer replaces the snapshot, so the records it held for refused entries are
        // carried over by hand. The incremental merge starts from snapshot.records, which still
        // has them.
        if (answer.full)
            for (const CustomEntry& e : snapshot.records)
                if (refused.contains(e))
                    seen << e;
    }
    // The snapshot takes the server's records, not the merged lists, so a local edit that won the
    // merge still differs from it and stays pending. It is written after the store: if that save
    // throws, the snapshot stays old and the answer does not count as seen.
    snapshot.records = answer.full ? seen : RoutingSyncMerge::mergeRecords(snapshot.records, seen);
    if (answer.switches) {
        for (const char* name : switchNames) {
            const Json* v = json::member(*answer.switches, name);
            if (!v || !v->is_object())
                continue;
            const ListSwitchState incoming = ListSwitchState::fromJson(*v);
            const QString key = QString::fromLatin1(name);
            const auto it = snapshot.switches.constFind(key);
            // The stored switch gives way only when compare ranks it below the incoming one; on a
            // tie it stays.
            if (it == snapshot.switches.constEnd()
                || RoutingSyncMerge::compare(
                       it->updatedAt(), it->deviceId(), QString(), incoming.updatedAt(), incoming.deviceId(), QString())
                    < 0)
                snapshot.switches.insert(key, incoming);
        }
    }
    saveSnapshot(snapshot);
}

QCoro::Task<qint64> RoutingSyncState::switchAccount(QString leaving, QString arriving, qint64 runRevision)
{
    const QString snapshotName = QString::fromLatin1(snapshotKey);
    // The leaving account is stashed before anything is overwritten, and a failed write stops the
    // switch here with its lists untouched. The stash gets the run's revision, not the stored one.
    const RoutingAccount::Stash left {store_.settings(), runRevision, prefs_.getString(snapshotName)};
    write(prefs_.setString(RoutingAccount::stashKey(leaving), left.encode()));

    RoutingAccount::Stash restored;
    const QString arrivingKey = RoutingAccount::stashKey(arriving);
    // A stash that cannot be read is removed all the same: the account then starts empty.
    if (const auto text = prefs_.getString(arrivingKey))
        restored = RoutingAccount::Stash::decode(*text);
    if (prefs_.contains(arrivingKey))
        write(prefs_.remove(arrivingKey));

    // The snapshot has to belong to the same account as the lists. If the old one stayed when the
    // stash holds none, pendingChanges would compare the arriving lists with the records of the
    // account just left.
    if (restored.snapshot)
        write(prefs_.setString(snapshotName, *restored.snapshot));
    else if (prefs_.contains(snapshotName))
        write(prefs_.remove(snapshotName));
    storeRevision(restored.revision);

    co_await store_.saveFromSync(RoutingAccount::swapIn(store_.settings(), restored.settings));
    if (routingChanged_)
        routingChanged_();
    // The account name is written last, so if an earlier step throws, the preferences still name
    // the account being left.
    storeAccount(arriving);
    co_return restored.revision;
}
