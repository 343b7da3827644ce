/*
 * Drives the account-aware routing sync from outside: local lists and a stored snapshot go in,
 * then pending changes, push bodies, applied answers or an account switch are compared with short
 * text forms of the records. Local entries live in the store, while the snapshot, revision,
 * account and stashes are read and written as preferences, so a test can prepare or inspect either
 * side on its own. What is pending is the difference between the two. An answer takes two steps,
 * first read, which rejects a malformed one, then applied, which merges it into the store and the
 * snapshot. A fresh store and state are built for every data row.
 */
#include "core/errors.h"
#include "platform/preferences.h"
#include "routing/routing_account.h"
#include "routing/routing_store.h"
#include "routing/routing_sync_merge.h"
#include "routing/routing_sync_state.h"
#include "support/test_helpers.h"
#include "sync_entries.h"

#include <QTest>

#include <memory>

using synctest::describe;
using synctest::entries;
using synctest::entry;

namespace {
// Milliseconds since 1970. The clock is held at this value, so the times and offsets expected
// below are exact numbers and not ranges.
constexpr qint64 start = 1'700'000'000'000;

// Builds the "records" of an answer with the same wire conversion the merge code has, so a test
// can state records in the short form, such as "a.com t1 dA i1", and still feed real JSON objects.
Json wireList(const QStringList& forms)
{
    Json out = Json::array();
    for (const QString& s : forms)
        out.push_back(RoutingSyncMerge::recordToWire(entry(s)));
    return out;
}

// The parse result is dereferenced without a check, so pass only literals that are valid JSON.
// Tests of broken text write it to the preferences or pass raw bytes.
Json parsed(const char* text)
{
    return *json::parse(QString::fromUtf8(text));
}
} // namespace

// Qt Test runs all slots and rows on one object of this class. Whatever a row changes in the
// members therefore has to be rebuilt in init() or dropped in cleanup().
class TestSyncState : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pendingRecords_data();
    void pendingRecords();
    void pendingSwitches_data();
    void pendingSwitches();
    void pushBodyCarriesSwitchesOnlyWhenPending();
    void snapshotUnreadableCountsAsEmpty_data();
    void snapshotUnreadableCountsAsEmpty();

    void answerObjectFromBody_data();
    void answerObjectFromBody();
    void brokenAnswerFailsBeforeAnythingIsApplied_data();
    void brokenAnswerFailsBeforeAnythingIsApplied();
    void recordsAreCheckedLikePastedText();

    void fullAnswerReplacesSnapshotDeltaMerges();
    void switchesMergedByTime_data();
    void switchesMergedByTime();
    void reconnectOnlyWhenSettingsChanged();
    void clockOffsetFromServerTime_data();
    void clockOffsetFromServerTime();
    void capKeepsLocalEntriesAndReports();
    void refusedAtCapIsNotSeen_data();
    void refusedAtCapIsNotSeen();
    void failedWriteEndsTheStep();

    void switchAwayAndBackRestoresEverything();
    void unseenAccountStartsEmpty();
    void unreadableStashIsRemoved();

private:
    RoutingStore& store() { return *store_; }
    RoutingSyncState& state() { return *state_; }
    Preferences& prefs() { return Preferences::instance(); }
    void setLocal(const QStringList& forms, ListSwitchState black = {}, ListSwitchState white = {});
    void setSnapshot(const QStringList& forms, const QMap<QString, ListSwitchState>& switches = {});
    // read() runs first and throws on a malformed answer, so in that case applyServer() is never
    // started.
    void apply(const Json& answer) { tst::await(state().applyServer(SyncAnswer::read(answer))); }

    std::unique_ptr<tst::TempFolders> folders_;
    std::unique_ptr<tst::ClockOverride> clock_;
    std::unique_ptr<RoutingStore> store_;
    // Keeps working on *store_ and calls back into this object, so it is declared last of the
    // pointers and must be gone before the store is.
    std::unique_ptr<RoutingSyncState> state_;
    // Raised by the callback given to the state, once for each reconnect it asks for.
    int reconnects_ = 0;
};

// The order matters: the folders and the fixed clock are in place before the store loads, and the
// store has finished loading before the state is built on it. The counter is set back because the
// object outlives the row.
void TestSyncState::init()
{
    folders_ = std::make_unique<tst::TempFolders>();
    clock_ = std::make_unique<tst::ClockOverride>(start);
    store_ = std::make_unique<RoutingStore>(&prefs());
    tst::await(store_->load());
    reconnects_ = 0;
    state_ = std::make_unique<RoutingSyncState>(prefs(), *store_, [this] { ++reconnects_; });
}

// Reverse of init(): the state refers to the store and goes first, while the folders go last, when
// nothing built on top of them is left.
void TestSyncState::cleanup()
{
    state_.reset();
    store_.reset();
    clock_.reset();
    folders_.reset();
}

// Replaces the entries and both switches through the sync save path and leaves the other settings,
// such as the direction, as they are. An omitted switch becomes a default ListSwitchState, which
// is on at time 0. The device in a given state is ignored, since the settings take only value and
// time.
void TestSyncState::setLocal(const QStringList& forms, ListSwitchState black, ListSwitchState white)
{
    tst::await(store().saveFromSync(store().settings().copyWith({.entries = entries(forms),
        .blacklistEnabled = black.enabled(),
        .whitelistEnabled = white.enabled(),
        .blacklistSwitchUpdatedAt = black.updatedAt(),
        .whitelistSwitchUpdatedAt = white.updatedAt()})));
}

// Overwrites the whole snapshot. Without the second argument it holds no switches, so a switch
// with a time above 0 then counts as pending.
void TestSyncState::setSnapshot(const QStringList& forms, const QMap<QString, ListSwitchState>& switches)
{
    state().saveSnapshot(SyncSnapshot {entries(forms), switches});
}

void TestSyncState::pendingRecords_data()
{
    QTest::addColumn<QStringList>("local");
    QTest::addColumn<QStringList>("snapshot");
    QTest::addColumn<QStringList>("pending");
    // An empty snapshot makes everything pending, deletion markers included, so that a deletion
    // also reaches the panel.
    QTest::newRow("nothing synced yet") << QStringList {"a.com t1 dA i1", "b.com t2 dA i2 del"} << QStringList {}
                                        << QStringList {"a.com t1 dA i1", "b.com t2 dA i2 del"};
    QTest::newRow("the device that made it does not count")
        << QStringList {"a.com t1 dA i1"} << QStringList {"a.com t1 dB i1"} << QStringList {};
    QTest::newRow("changed note") << QStringList {"a.com t1 i1 n:x"} << QStringList {"a.com t1 i1"}
                                  << QStringList {"a.com t1 i1 n:x"};
    QTest::newRow("switched off") << QStringList {"a.com t2 i1 off"} << QStringList {"a.com t1 i1"}
                                  << QStringList {"a.com t2 i1 off"};
    QTest::newRow("deleted here") << QStringList {"a.com t2 i1 del"} << QStringList {"a.com t1 i1"}
                                  << QStringList {"a.com t2 i1 del"};
    QTest::newRow("moved to the other list")
        << QStringList {"a.com t1 i1 proxy"} << QStringList {"a.com t1 i1"} << QStringList {"a.com t1 i1 proxy"};
    // The id is part of the comparison: the same domain at the same time under i1 and i2 is two
    // different records.
    QTest::newRow("same key, other id") << QStringList {"a.com t1 i1"} << QStringList {"a.com t1 i2"}
                                        << QStringList {"a.com t1 i1"};
    // The snapshot may hold several versions under one key. The local t2 equals the second of
    // them, so the t1 beside it does not make the entry pending.
    QTest::newRow("any matching version is enough")
        << QStringList {"a.com t2 i1"} << QStringList {"a.com t1 i1", "a.com t2 i1"} << QStringList {};
    // a.com and c.com match. b.com differs in time, 5 against 1, and d.com is missing from the
    // snapshot, so these two come out in the order of the local list.
    QTest::newRow("only the changed ones, in order")
        << QStringList {"a.com t1 i1", "b.com t5 i2", "c.com t1 i3", "d.com t1 i4"}
        << QStringList {"a.com t1 i1", "b.com t1 i2", "c.com t1 i3"} << QStringList {"b.com t5 i2", "d.com t1 i4"};
}

void TestSyncState::pendingRecords()
{
    QFETCH(QStringList, local);
    QFETCH(QStringList, snapshot);
    QFETCH(QStringList, pending);
    setLocal(local);
    setSnapshot(snapshot);
    const SyncPending p = state().pendingChanges();
    QCOMPARE(describe(p.records), pending);
    // Both switches are left at time 0 here and the snapshot names neither, which must not make
    // them pending.
    QVERIFY(p.switches.empty());
}

void TestSyncState::pendingSwitches_data()
{
    QTest::addColumn<ListSwitchState>("local");
    QTest::addColumn<std::optional<ListSwitchState>>("snapshot");
    QTest::addColumn<bool>("pending");
    using O = std::optional<ListSwitchState>;
    // Time 0 marks a switch nobody has touched. Even with the value off it is not pending,
    // although the snapshot knows nothing of it.
    QTest::newRow("never touched, not synced") << ListSwitchState(false, 0, {}) << O() << false;
    QTest::newRow("touched, not synced") << ListSwitchState(true, 5, {}) << O() << true;
    // The snapshot's state came from the device "other". Value and time agree, and that alone
    // decides.
    QTest::newRow("as synced") << ListSwitchState(false, 5, {}) << O(ListSwitchState(false, 5, "other")) << false;
    QTest::newRow("changed time") << ListSwitchState(false, 6, {}) << O(ListSwitchState(false, 5, "other")) << true;
    // Same time 5 but the other value: a comparison of times only would miss this change.
    QTest::newRow("changed value") << ListSwitchState(true, 5, {}) << O(ListSwitchState(false, 5, "other")) << true;
}

void TestSyncState::pendingSwitches()
{
    QFETCH(ListSwitchState, local);
    QFETCH(std::optional<ListSwitchState>, snapshot);
    QFETCH(bool, pending);
    // The proxy list's switch stays as synced, so only the direct list's can be pending.
    setLocal({}, local, ListSwitchState(true, 3, {}));
    QMap<QString, ListSwitchState> snap {{"whitelist", ListSwitchState(true, 3, "x")}};
    // With no snapshot state the name is left out altogether, which is different from storing a
    // default state under it.
    if (snapshot)
        snap.insert("blacklist", *snapshot);
    setSnapshot({}, snap);
    const SyncPending p = state().pendingChanges();
    QVERIFY(p.records.isEmpty());
    if (!pending) {
        QVERIFY(p.switches.empty());
        return;
    }
    Json expected = Json::object();
    // The settings keep no device for a switch, so the pending state is expected to carry this
    // device's own id.
    expected["blacklist"] = ListSwitchState(local.enabled(), local.updatedAt(), store().deviceId()).toJson();
    QCOMPARE(json::dump(p.switches), json::dump(expected));
}

void TestSyncState::pushBodyCarriesSwitchesOnlyWhenPending()
{
    setLocal({"a.com t4 dA i1"});
    const QString device = store().deviceId();
    // The body is compared as text, so the order of members and the absence of "switches" are both
    // fixed. The top-level deviceId names the sender, while the record keeps "A", the device that
    // made that version.
    QCOMPARE(QString::fromUtf8(state().pushBody(state().pendingChanges(), 12)),
        QStringLiteral(R"({"baseRevision":12,"deviceId":"%1","records":[{"id":"1","value":"a.com",)"
                       R"("kind":"domainSuffix","list":"black","enabled":true,"updatedAt":4,"deleted":false,)"
                       R"("deviceId":"A"}]})")
            .arg(device));

    // An empty list takes the earlier record away, so only the switch is left: off at time 9, with
    // nothing in the snapshot. "records" is still sent, as an empty array. Both %1 marks are
    // filled by the one arg() call.
    setLocal({}, ListSwitchState(), ListSwitchState(false, 9, {}));
    QCOMPARE(QString::fromUtf8(state().pushBody(state().pendingChanges(), 3)),
        QStringLiteral(R"({"baseRevision":3,"deviceId":"%1","records":[],)"
                       R"("switches":{"whitelist":{"enabled":false,"updatedAt":9,"deviceId":"%1"}}})")
            .arg(device));
}

void TestSyncState::snapshotUnreadableCountsAsEmpty_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("switches");
    QTest::newRow("no JSON") << "{records" << QStringList {} << 0;
    QTest::newRow("a list") << "[]" << QStringList {} << 0;
    // The record is valid, yet it is lost as well: "enabled" as text is an error for the whole
    // snapshot, which then reads as empty.
    QTest::newRow("bad switch type fails all of it")
        << R"({"records":[{"value":"a.com","kind":"domainSuffix","list":"black"}],"switches":{"blacklist":{"enabled":"no"}}})"
        << QStringList {} << 0;
    // Here the damage is limited to single items. b.com has neither kind nor list and is dropped.
    // The blacklist switch is a bare true and is dropped too, so one record and one switch remain.
    QTest::newRow("invalid records dropped, switches that are objects kept")
        << R"({"records":[{"value":"a.com","kind":"domainSuffix","list":"black","updatedAt":3},{"value":"b.com"}],)"
           R"("switches":{"blacklist":true,"whitelist":{"enabled":false}}})"
        << QStringList {"a.com t3"} << 1;
}

void TestSyncState::snapshotUnreadableCountsAsEmpty()
{
    QFETCH(QString, text);
    QFETCH(QStringList, records);
    QFETCH(int, switches);
    // Written straight to the preference, because saveSnapshot() could only produce well-formed
    // text.
    prefs().setString(RoutingSyncState::snapshotKey, text);
    const SyncSnapshot s = state().loadSnapshot();
    QCOMPARE(describe(s.records), records);
    QCOMPARE(s.switches.size(), switches);
}

void TestSyncState::answerObjectFromBody_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("object");
    // The inner object is the answer, so the revision is 1. The 2 beside "data" belongs to the
    // envelope and is ignored.
    QTest::newRow("envelope") << QByteArray(R"({"data":{"revision":1},"revision":2})") << R"({"revision":1})";
    // "data" counts as an envelope only when it holds an object. Here it is a list, so the body
    // itself is the answer, "data" included.
    QTest::newRow("bare object") << QByteArray(R"({"revision":2,"data":[1]})") << R"({"revision":2,"data":[1]})";
    // This body and the two after it give an empty object instead of an error. The failure comes
    // later, in SyncAnswer::read(), which requires a revision.
    QTest::newRow("a list") << QByteArray("[1]") << "{}";
    QTest::newRow("empty body") << QByteArray() << "{}";
    QTest::newRow("not JSON") << QByteArray("<html>") << "{}";
}

void TestSyncState::answerObjectFromBody()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, object);
    QCOMPARE(json::dump(SyncAnswer::answerObject(body)), object);
}

void TestSyncState::brokenAnswerFailsBeforeAnythingIsApplied_data()
{
    QTest::addColumn<QString>("answer");
    // The record is sound and could be merged, but without a revision the device would not know
    // how far it has synced.
    QTest::newRow("no revision") << R"({"records":[{"value":"x.com","kind":"domainSuffix","list":"black"}]})";
    QTest::newRow("revision as text") << R"({"revision":"3"})";
    QTest::newRow("account as number") << R"({"revision":3,"account":5})";
    QTest::newRow("records as object") << R"({"revision":3,"records":{}})";
    // The digits are a valid time, but numbers in text form are not accepted in an answer.
    QTest::newRow("server time as text") << R"({"revision":3,"serverTime":"1700000000000"})";
    // Revision and record are fine and only the switch's time is a list. Everything must be
    // rejected together, or x.com would be merged without the switches it came with.
    QTest::newRow("switch with a wrong type")
        << R"({"revision":3,"records":[{"value":"x.com","kind":"domainSuffix","list":"black"}],)"
           R"("switches":{"whitelist":{"updatedAt":[]}}})";
}

// Covers the reading step alone. A broken answer has to throw there, since applyServer() takes an
// answer already read, and the encoded settings must be the same before and after.
void TestSyncState::brokenAnswerFailsBeforeAnythingIsApplied()
{
    QFETCH(QString, answer);
    setLocal({"a.com t1 i1"});
    const QString before = store().settings().encode();
    const Json a = *json::parse(answer);
    bool failed = false;
    // Only Error counts as the expected failure. An exception of another type is not caught here.
    try {
        (void)SyncAnswer::read(a);
    } catch (const Error&) {
        failed = true;
    }
    QVERIFY(failed);
    QCOMPARE(store().settings().encode(), before);
}

void TestSyncState::recordsAreCheckedLikePastedText()
{
    const QByteArray body = tst::readFile(QStringLiteral(QUORVI_TEST_DATA_DIR "/sync/answer_mixed_records.json"));
    // A missing data file would read as empty and turn into an empty answer. Stopping here shows
    // the real cause.
    QVERIFY(!body.isEmpty());
    tst::LogCapture log;
    apply(SyncAnswer::answerObject(body));

    // What is left of the answer, in its order: a domain, an IPv4 and an IPv6 range, and a
    // deletion marker. Switched-off state, list, note, device and id have to survive the checks
    // unchanged.
    const QStringList taken {"good.example t10 ddev-b i11111111111111111111111111111111",
        "192.168.1.0/24 t10 ddev-b i55555555555555555555555555555555",
        "2001:db8::/32 t11 ddev-b iaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa off proxy n:办公",
        "video t12 ddev-b ibbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb del proxy"};
    QStringList stored = describe(store().settings().entries());
    QCOMPARE(stored, taken);
    // Nothing that was left out reaches the snapshot either, so it is never pending or sent back.
    QCOMPARE(describe(state().loadSnapshot().records), taken);
    // Store and snapshot took the same four records, so there is no difference to send back.
    QVERIFY(state().pendingChanges().isEmpty());
    QVERIFY(log.contains("[RoutingSync] 7 records from the panel left out"));
    // The log gives the number of records left out and not their values, so neither of these two
    // words may turn up in any captured line.
    for (const QString& line : log.lines())
        QVERIFY2(!line.contains("geosite") && !line.contains("Upper"), qPrintable(line));
}

void TestSyncState::fullAnswerReplacesSnapshotDeltaMerges()
{
    // Store and snapshot start out equal, so whatever is pending later comes from the answers
    // applied below.
    setLocal({"a.com t1 i1", "b.com t1 i2"});
    setSnapshot({"a.com t1 i1", "b.com t1 i2"});
    QVERIFY(state().pendingChanges().isEmpty());

    // Without "full" the answer is a delta: c.com joins the snapshot, and the two records it does
    // not mention stay.
    Json delta = parsed(R"({"revision":5})");
    delta["records"] = wireList({"c.com t2 dB i3"});
    apply(delta);
    QCOMPARE(describe(state().loadSnapshot().records), (QStringList {"a.com t1 i1", "b.com t1 i2", "c.com t2 dB i3"}));

    // A full answer without b.com: b.com is still here, so it is pending again.
    Json full = parsed(R"({"revision":6,"full":true})");
    full["records"] = wireList({"a.com t1 i1", "c.com t2 dB i3"});
    apply(full);
    QCOMPARE(describe(state().loadSnapshot().records), (QStringList {"a.com t1 i1", "c.com t2 dB i3"}));
    // The store is merged even when the snapshot is replaced. Missing from a full answer does not
    // delete b.com here; only a deletion marker would do that.
    QCOMPARE(describe(store().settings().entries()), (QStringList {"a.com t1 i1", "b.com t1 i2", "c.com t2 dB i3"}));
    QCOMPARE(describe(state().pendingChanges().records), QStringList {"b.com t1 i2"});

    // "full" must be exactly true.
    Json notFull = parsed(R"({"revision":7,"full":1})");
    notFull["records"] = wireList({"d.com t3 i4"});
    apply(notFull);
    // Merging gives the two records of the snapshot plus d.com, so 3. Taking 1 for true would have
    // replaced the snapshot and left 1.
    QCOMPARE(state().loadSnapshot().records.size(), 3);
}

void TestSyncState::switchesMergedByTime_data()
{
    QTest::addColumn<QString>("switches"); // the answer's "switches", empty: none
    QTest::addColumn<bool>("blackOn");
    QTest::addColumn<qint64>("blackAt");
    QTest::addColumn<bool>("whiteOn");
    QTest::addColumn<qint64>("whiteAt");
    QTest::addColumn<QString>("snapshotSwitches");
    // Locally: direct list off at 10, proxy list on, never touched; the snapshot holds blacklist (off, 10).
    QTest::newRow("no switches member") << QString() << false << qint64(10) << true << qint64(0)
                                        << R"({"blacklist":{"enabled":false,"updatedAt":10,"deviceId":"me"}})";
    // Time decides for each switch on its own: 20 beats 10 for the direct list, and 15 beats the
    // untouched 0 for the proxy list. Both winners enter the snapshot with the device that set
    // them.
    QTest::newRow("newer server state wins")
        << R"({"blacklist":{"enabled":true,"updatedAt":20,"deviceId":"b"},"whitelist":{"enabled":false,"updatedAt":15,"deviceId":"b"}})"
        << true << qint64(20) << false << qint64(15)
        << R"({"blacklist":{"enabled":true,"updatedAt":20,"deviceId":"b"},"whitelist":{"enabled":false,"updatedAt":15,"deviceId":"b"}})";
    // 5 loses to 10. If the losing state got into the snapshot, the local one would differ from it
    // and be pending although it was already synced.
    QTest::newRow("older server state loses, and stays out of the snapshot")
        << R"({"blacklist":{"enabled":true,"updatedAt":5,"deviceId":"b"}})" << false << qint64(10) << true << qint64(0)
        << R"({"blacklist":{"enabled":false,"updatedAt":10,"deviceId":"me"}})";
    // The answer names only the direct list. The proxy list stays on at 0, and no state is made up
    // for it in the snapshot.
    QTest::newRow("missing name merges against an empty state")
        << R"({"blacklist":{"enabled":false,"updatedAt":10,"deviceId":"me"}})" << false << qint64(10) << true
        << qint64(0) << R"({"blacklist":{"enabled":false,"updatedAt":10,"deviceId":"me"}})";
    // The text "off" is not taken for a value. It reads as the default state, on at time 0, which
    // ties with the local switch, so nothing changes and no whitelist entry appears in the
    // snapshot.
    QTest::newRow("a name that is no object reads as on at time 0")
        << R"({"whitelist":"off"})" << false << qint64(10) << true << qint64(0)
        << R"({"blacklist":{"enabled":false,"updatedAt":10,"deviceId":"me"}})";
}

void TestSyncState::switchesMergedByTime()
{
    QFETCH(QString, switches);
    QFETCH(bool, blackOn);
    QFETCH(qint64, blackAt);
    QFETCH(bool, whiteOn);
    QFETCH(qint64, whiteAt);
    QFETCH(QString, snapshotSwitches);
    setLocal({}, ListSwitchState(false, 10, {}), ListSwitchState());
    setSnapshot({}, {{"blacklist", ListSwitchState(false, 10, "me")}});

    Json a = parsed(R"({"revision":2})");
    // An empty column leaves the member out, which is not the same as sending an empty object.
    if (!switches.isEmpty())
        a["switches"] = *json::parse(switches);
    apply(a);
    const RoutingSettings& s = store().settings();
    QCOMPARE(s.blacklistEnabled(), blackOn);
    QCOMPARE(s.blacklistSwitchUpdatedAt(), blackAt);
    QCOMPARE(s.whitelistEnabled(), whiteOn);
    QCOMPARE(s.whitelistSwitchUpdatedAt(), whiteAt);
    // Read as stored text and not through loadSnapshot(), so the written form of the switches,
    // deviceId included, is checked too.
    const Json snap = *json::parse(prefs().getString(RoutingSyncState::snapshotKey).value_or(QString()));
    QCOMPARE(json::dump(snap["switches"]), snapshotSwitches);
}

void TestSyncState::reconnectOnlyWhenSettingsChanged()
{
    setLocal({"a.com t1 i1"});
    int events = 0;
    connect(&store(), &RoutingStore::changes, this, [&] { ++events; });

    Json a = parsed(R"({"revision":2})");
    a["records"] = wireList({"a.com t1 i1", "b.com t2 dB i2"});
    apply(a);
    // One answer brings one reconnect and one change event, even though it holds a record already
    // known next to the new one.
    QCOMPARE(reconnects_, 1);
    QCOMPARE(events, 1);
    QVERIFY(!store().hasSyncHook());

    // The same records again (a run that is repeated after a failure) change nothing.
    apply(a);
    // Only the device of a version differs: the settings text stays, nothing is saved.
    Json older = parsed(R"({"revision":3})");
    // Time 0 is behind the stored time 1, so the local version of a.com stays and neither counter
    // moves.
    older["records"] = wireList({"a.com t0 dZ i1"});
    apply(older);
    QCOMPARE(reconnects_, 1);
    QCOMPARE(events, 1);
}

void TestSyncState::clockOffsetFromServerTime_data()
{
    QTest::addColumn<QString>("serverTime");
    QTest::addColumn<qint64>("offset");
    // 1700000060000 less the fixed clock's 1700000000000 gives 60000: the offset is what has to be
    // added to local time.
    QTest::newRow("panel ahead") << "1700000060000" << qint64(60000);
    // The fraction is cut off before the subtraction: 1699999999000 less 1700000000000 is -1000.
    // Rounding up to ...001 would give -999.
    QTest::newRow("panel behind, real") << "1699999999000.7" << qint64(-1000);
    // Zero means that no time was given. Taken as a real time it would push the offset back to
    // 1970.
    QTest::newRow("zero keeps the old offset") << "0" << qint64(-5);
    QTest::newRow("absent keeps the old offset") << "" << qint64(-5);
}

void TestSyncState::clockOffsetFromServerTime()
{
    QFETCH(QString, serverTime);
    QFETCH(qint64, offset);
    // The offset lives in two places, the running store and the preference read at a later start.
    // Both begin at -5, so the test sees whether they move, or stay, together.
    store().setClockOffsetMs(-5);
    prefs().setInt(RoutingSyncState::clockOffsetKey, -5);
    Json a = parsed(R"({"revision":1})");
    if (!serverTime.isEmpty())
        a["serverTime"] = *json::parse(serverTime);
    apply(a);
    QCOMPARE(store().clockOffsetMs(), offset);
    QCOMPARE(state().storedClockOffset(), offset);
    // Later local changes carry the panel's time.
    tst::await(store().setListEnabled(RuleAction::proxy, false));
    // The clock stands still, so the stamp is exact: 1700000060000 for the panel that is ahead,
    // and 1699999999995 where the old offset of -5 is kept.
    QCOMPARE(store().settings().whitelistSwitchUpdatedAt(), start + offset);
}

void TestSyncState::capKeepsLocalEntriesAndReports()
{
    // One place left: a revival takes it (local entries come first), the new entry after it does not.
    QStringList local;
    // With a limit of 2000 this makes 1999 live entries, h0 to h1998. The deletion marker added
    // next takes no place, so one is free.
    for (int i = 0; i < RoutingStore::maxLiveEntries - 1; ++i)
        local << QStringLiteral("h%1.example t1 i%1").arg(i);
    local << "gone.example t1 igone del";
    setLocal(local);
    Json a = parsed(R"({"revision":4})");
    // The new entry is listed first on purpose: the revival of gone.example must still get the
    // last place. The change to h0.example edits a live entry and needs none.
    a["records"] = wireList({"new1.example t5 dB in1", "gone.example t5 dB igone", "h0.example t5 dB i0 off"});
    tst::LogCapture log;
    apply(a);
    QStringList all = describe(store().settings().entries());
    QCOMPARE(store().settings().liveEntries().size(), RoutingStore::maxLiveEntries);
    // An edit keeps its position in the list, and so does the revival checked next: it stays where
    // its marker was.
    QCOMPARE(all.first(), "h0.example t5 dB i0 off");
    QCOMPARE(all.last(), "gone.example t5 dB igone");
    QVERIFY(log.contains("[RoutingSync] 1 entries from the panel not taken in: the lists already hold 2000"));

    // No place left: a refused revival keeps the local deletion marker.
    local.last() = QStringLiteral("h1999.example t1 i1999");
    // Now h0 to h1999 are live, which is exactly 2000, and the marker stands behind them without a
    // place to return to.
    local << "gone.example t1 igone del";
    setLocal(local);
    log.clear();
    apply(a);
    all = describe(store().settings().entries());
    QCOMPARE(store().settings().liveEntries().size(), RoutingStore::maxLiveEntries);
    QCOMPARE(all.last(), "gone.example t1 igone del");
    QVERIFY(all.filter("new1.example").isEmpty());
    // Two are refused this time, the new entry and the revival. The edit of h0.example does not
    // count towards the number.
    QVERIFY(log.contains("[RoutingSync] 2 entries from the panel not taken in"));
}

void TestSyncState::refusedAtCapIsNotSeen_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("delta") << false;
    QTest::newRow("full") << true;
}

void TestSyncState::refusedAtCapIsNotSeen()
{
    // Full lists, all synced, with a deletion marker the panel has seen.
    QFETCH(bool, full);
    QStringList local;
    for (int i = 0; i < RoutingStore::maxLiveEntries; ++i)
        local << QStringLiteral("h%1.example t1 i%1").arg(i);
    local << "gone.example t1 igone del";
    setLocal(local);
    // Making the snapshot equal to the store stands for lists the panel has seen in full, the
    // deletion marker included.
    setSnapshot(local);
    QVERIFY(state().pendingChanges().isEmpty());

    // Another device adds an entry, revives the deleted one and turns one off.
    QStringList incoming {"new1.example t5 dB in1", "gone.example t5 dB igone", "h0.example t5 dB i0 off"};
    // A full answer must repeat what has not changed, since it replaces the snapshot. mid(1, 1999)
    // gives h1 to h1999; h0 and the marker are left out because the three new versions follow.
    if (full)
        incoming = local.mid(1, RoutingStore::maxLiveEntries - 1) + incoming;
    Json a = parsed(full ? R"({"revision":4,"full":true})" : R"({"revision":4})");
    a["records"] = wireList(incoming);
    apply(a);
    QVERIFY(state().refusedAtCap());

    // The edit is taken in and seen; the refused two are neither, and nothing is pending.
    const QStringList entries = describe(store().settings().entries());
    QCOMPARE(entries.filter("h0.example"), QStringList {"h0.example t5 dB i0 off"});
    QCOMPARE(entries.filter("gone.example"), QStringList {"gone.example t1 igone del"});
    QVERIFY(entries.filter("new1.example").isEmpty());
    const QStringList seen = describe(state().loadSnapshot().records);
    // 2000 live entries and one marker, 2001 in both modes. Were the refused revival stored as
    // seen, the local marker would differ from it, become pending and send the deletion to the
    // panel again.
    QCOMPARE(seen.size(), local.size());
    QCOMPARE(seen.filter("h0.example"), QStringList {"h0.example t5 dB i0 off"});
    QCOMPARE(seen.filter("gone.example"), QStringList {"gone.example t1 igone del"});
    QVERIFY(seen.filter("new1.example").isEmpty());
    QCOMPARE(describe(state().pendingChanges().records), QStringList());

    // An answer that fits refuses nothing.
    RoutingSyncState fresh(prefs(), store(), {});
    // h1.example is already live, so switching it off fits although the lists are still at their
    // limit. The state here is a new one with no reconnect callback.
    Json fits = parsed(R"({"revision":5})");
    fits["records"] = wireList({"h1.example t6 dB i1 off"});
    tst::await(fresh.applyServer(SyncAnswer::read(fits)));
    QVERIFY(!fresh.refusedAtCap());
}

void TestSyncState::failedWriteEndsTheStep()
{
    // The answer is well formed, so the error expected below comes from the failed write and not
    // from reading it.
    Json a = parsed(R"({"revision":4,"serverTime":1700000000500})");
    a["records"] = wireList({"b.com t2 dB i2"});
    // The preferences are one shared instance, so the failure has to be switched off again before
    // other tests write.
    prefs().failWritesForTesting(true);
    QVERIFY_THROWS_EXCEPTION(Error, tst::await(state().applyServer(SyncAnswer::read(a))));
    prefs().failWritesForTesting(false);
}

void TestSyncState::switchAwayAndBackRestoresEverything()
{
    // Account A's state on this device.
    const ListSwitchState offAt7(false, 7, {});
    // Leaves two things unsynced on purpose: the deletion of a-only.com and the switch set at 7.
    // The snapshot below knows neither, and both must still be pending after the way there and
    // back.
    setLocal({"a.com t1 i1", "a-only.com t2 i2 del"}, offAt7, ListSwitchState());
    setSnapshot({"a.com t1 i1"});
    state().storeAccount("a@x");
    state().storeRevision(11);
    // The direction belongs to the device and not to the account, so it has to stay in place when
    // the account changes.
    tst::await(store().setDirection(RoutingDirection::global));
    const QString aSnapshot = prefs().getString(RoutingSyncState::snapshotKey).value();
    const QString aSettings = store().settings().encode();

    // The arguments are the account left, the account entered and the revision to keep for the
    // first. The result is the revision to go on from: 0, as nothing is stashed for b@x.
    QCOMPARE(tst::await(state().switchAccount("a@x", "b@x", 11)), 0);
    QCOMPARE(reconnects_, 1);
    QVERIFY(store().settings().entries().isEmpty());
    QVERIFY(store().settings().blacklistEnabled());
    QCOMPARE(store().settings().direction(), RoutingDirection::global);
    // A's snapshot must not stay behind, or B's lists would be compared with what A had synced.
    QVERIFY(!prefs().contains(RoutingSyncState::snapshotKey));
    QCOMPARE(state().storedRevision(), 0);
    QCOMPARE(state().storedAccount(), "b@x");
    QVERIFY(prefs().contains(RoutingAccount::stashKey("a@x")));

    // B's lists grow; then A signs in again, with the mode changed meanwhile.
    setLocal({"b.com t3 i3"});
    setSnapshot({"b.com t3 i3"});
    state().storeRevision(4);
    tst::await(store().setDirection(RoutingDirection::outbound));

    // A's stash gives back revision 11, while B's state goes into a stash of its own with revision
    // 4.
    QCOMPARE(tst::await(state().switchAccount("b@x", "a@x", 4)), 11);
    QCOMPARE(reconnects_, 2);
    QCOMPARE(store().settings().entries(), RoutingSettings::decode(aSettings).entries());
    QCOMPARE(store().settings().blacklistEnabled(), false);
    QCOMPARE(store().settings().blacklistSwitchUpdatedAt(), 7);
    // The settings stashed for A say global. The mode chosen since then wins, so only entries and
    // switches are taken from the stash.
    QCOMPARE(store().settings().direction(), RoutingDirection::outbound);
    QCOMPARE(prefs().getString(RoutingSyncState::snapshotKey), aSnapshot);
    QCOMPARE(state().storedRevision(), 11);
    QCOMPARE(state().storedAccount(), "a@x");
    // The stash is used up once restored. From here on A's live state is the only copy.
    QVERIFY(!prefs().contains(RoutingAccount::stashKey("a@x")));
    // A's deletion made before the switch is still pending, and so is the switch.
    const SyncPending p = state().pendingChanges();
    QCOMPARE(describe(p.records), QStringList {"a-only.com t2 i2 del"});
    QVERIFY(p.switches.contains("blacklist"));

    // Decoded directly, without another switch, to show that B's revision and entries were put
    // away when A came back.
    const auto bStash = RoutingAccount::Stash::decode(prefs().getString(RoutingAccount::stashKey("b@x")).value());
    QCOMPARE(bStash.revision, 4);
    QCOMPARE(describe(bStash.settings->entries()), QStringList {"b.com t3 i3"});
}

void TestSyncState::unseenAccountStartsEmpty()
{
    setLocal({"a.com t1 i1"}, ListSwitchState(false, 3, {}), ListSwitchState(false, 3, {}));
    QCOMPARE(tst::await(state().switchAccount("a@x", "new@x", 9)), 0);
    const RoutingSettings& s = store().settings();
    QVERIFY(s.entries().isEmpty());
    QVERIFY(s.blacklistEnabled() && s.whitelistEnabled());
    // The old account's switches were off at time 3. Had that been carried over, they would count
    // as touched and be pushed to the new account.
    QVERIFY(state().pendingChanges().isEmpty());
}

// A stash that cannot be decoded is treated like none: start at revision 0 with empty lists and
// the switches on. It is also removed, so the broken text is not met again at the next sign-in.
void TestSyncState::unreadableStashIsRemoved()
{
    setLocal({"a.com t1 i1"});
    prefs().setString(RoutingAccount::stashKey("b@x"), "{broken");
    QCOMPARE(tst::await(state().switchAccount("a@x", "b@x", 2)), 0);
    QVERIFY(!prefs().contains(RoutingAccount::stashKey("b@x")));
    QVERIFY(store().settings().entries().isEmpty());
    QVERIFY(store().settings().whitelistEnabled());
}

// The sync code needs an event loop but no GUI, so a plain core application is enough. The moc
// file is included because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSyncState)
#include "tst_sync_state.moc"
